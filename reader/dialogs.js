// The reader's dialogs over the page: the resume offer and the messages.
import { fill } from './texts.js';

const $ = (id) => document.getElementById(id);

/**
 * Offers to go on at page k (0-based) of n: a box over the whole screen with
 * its two labelled buttons, which takes every tap and key while it is open.
 * done(page) is called with k or 0 once a button is chosen.
 */
export function offerResume(T, k, n, done) {
  const box = $('resume');
  const yes = $('resume-yes');
  const no = $('resume-no');
  $('resume-text').textContent = fill(T.resume, { i: k + 1, n });
  yes.textContent = T.resumeYes;
  no.textContent = T.resumeNo;
  box.hidden = false;
  const close = (page) => {
    box.hidden = true;
    document.removeEventListener('keydown', keys, true);
    done(page);
  };
  // Only Tab, Enter and Space reach the buttons; Escape starts over.
  const keys = (event) => {
    if (event.key === 'Tab') {
      event.preventDefault();
      (document.activeElement === yes ? no : yes).focus();
      return;
    }
    if (event.key === 'Enter' || event.key === ' ') return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.key === 'Escape') close(0);
  };
  document.addEventListener('keydown', keys, true);
  yes.onclick = () => close(k);
  no.onclick = () => close(0);
  yes.focus();
}

/** Shows a message (an error) over the bottom of the screen. */
export function showMessage(text) {
  const box = $('message');
  box.textContent = text;
  box.hidden = false;
  $('status').textContent = '';
}
