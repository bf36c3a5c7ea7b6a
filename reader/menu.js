// The menu of the bar: the reading direction, the fit, and the other view.
// Every entry is a button (or a link) with its text, reached by Tab.
const $ = (id) => document.getElementById(id);

/**
 * Fills #menu. hooks: direction() and fit() give the current choice (fit()
 * may be null: no fit entries), setDirection(d), setFit(f); fits: the
 * [value, text] entries of the fit (the two fits unless given); directions:
 * the directions offered (all three unless given); other:
 * { href, text } the link to the other view, or null.
 */
export function buildMenu(T, hooks) {
  const menu = $('menu');
  const button = $('menu-button');
  button.setAttribute('aria-label', T.menu);
  button.title = T.menu;
  menu.setAttribute('aria-label', T.menu);
  const group = (label, entries, current, choose) => {
    const box = document.createElement('div');
    box.className = 'menu-group';
    box.setAttribute('role', 'group');
    box.setAttribute('aria-label', label);
    const heading = document.createElement('p');
    heading.textContent = label;
    box.append(heading);
    for (const [value, text] of entries) {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = text;
      b.dataset.value = value;
      b.addEventListener('click', () => {
        choose(value);
        close();
      });
      box.append(b);
    }
    box.refresh = () => {
      for (const b of box.querySelectorAll('button')) b.setAttribute('aria-pressed', String(b.dataset.value === current()));
    };
    return box;
  };
  const directions = (hooks.directions ?? ['rtl', 'ltr', 'vertical']).map((d) => [d, T[d]]);
  const groups = [group(T.direction, directions, hooks.direction, hooks.setDirection)];
  const fits = hooks.fits ?? [['screen', T.fitScreen], ['width', T.fitWidth]];
  if (hooks.fit) groups.push(group(T.fit, fits, hooks.fit, hooks.setFit));
  const items = [...groups];
  if (hooks.other) {
    const a = document.createElement('a');
    a.href = hooks.other.href;
    a.textContent = hooks.other.text;
    a.id = 'other-view';
    items.push(a);
  }
  const closeButton = document.createElement('button');
  closeButton.type = 'button';
  closeButton.textContent = T.close;
  closeButton.className = 'menu-close';
  closeButton.addEventListener('click', () => close());
  items.push(closeButton);
  menu.replaceChildren(...items);

  function open() {
    for (const g of groups) g.refresh();
    menu.hidden = false;
    button.setAttribute('aria-expanded', 'true');
    menu.querySelector('button')?.focus();
  }
  function close() {
    menu.hidden = true;
    button.setAttribute('aria-expanded', 'false');
    button.focus();
  }
  button.hidden = false;
  button.addEventListener('click', () => (menu.hidden ? open() : close()));
  menu.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      close();
    }
  });
}
