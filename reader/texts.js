// The reader's texts: Japanese, or English when the browser's language is
// not Japanese. {file}, {i}, {n} and {detail} are filled in.
const TEXTS = {
  ja: {
    loading: '読み込み中…',
    pageMode: 'ページ',
    scrollMode: '縦スクロール',
    switchTo: '表示を切り替え',
    resume: '前回は {i} / {n} まで読みました。続きから読みますか？',
    resumeYes: '続きから',
    resumeNo: '最初から',
    missing: '「{file}」を読み込めませんでした。公開フォルダの docomo フォルダにあるか確かめてください。',
    short: '「{file}」が途中までしかありません。アップロードが途中で終わったようです。もう一度アップロードしてください。',
    size: '「{file}」の大きさが正しくありません。公開し直してください。',
    damaged: '「{file}」が壊れています。公開し直してください。',
    noComic: '「comic.json」を読み込めませんでした。web フォルダごとアップロードされているか確かめてください。',
    comicJsonDamaged: '「comic.json」が壊れています（{detail}）。公開し直してください。',
    comicJsonOutside: '「comic.json」が、コミックのフォルダの外にあるファイル「{file}」を指しています。読み込みません。公開し直してください。',
    foreign: '「{file}」は「comic.json」とは別の公開のものです。同じ公開の web フォルダと docomo フォルダをそろえてアップロードしてください。',
    republished: 'このコミックは読んでいる間に公開し直されました。ページを再読み込みして、新しい版を読んでください。',
    noFrames: 'このコミックには表示できるコマがありません。',
    detail: '詳細: {detail}',
    end: 'おわり',
    toFirst: '最初のページへ',
    page: 'ページ {i} / {n}',
    pageSlider: 'ページ',
    menu: 'メニュー',
    close: '閉じる',
    direction: '読む向き',
    rtl: '右から左',
    ltr: '左から右',
    vertical: '縦スクロール',
    fit: '表示',
    fitScreen: '画面に合わせる',
    fitWidth: '幅に合わせる',
    guided: 'コマ送り',
    mobileView: '携帯版で見る',
    picturesView: 'ページの画像で見る',
    fullScreen: '全画面',
    missingPicture: '「{file}」を読み込めませんでした。公開フォルダの web/pages フォルダにあるか確かめてください。',
    // --- the notes on a page of the pictures view -----------------------------
    offlinePicture: 'オフラインです。このページ（「{file}」）はまだ読み込んでいないため、表示するにはネットワークへの接続が必要です。',
  },
  en: {
    loading: 'Loading…',
    pageMode: 'Pages',
    scrollMode: 'Vertical scroll',
    switchTo: 'Switch the way of reading',
    resume: 'You read up to {i} / {n} last time. Go on from there?',
    resumeYes: 'Go on',
    resumeNo: 'Start over',
    missing: 'Could not load "{file}". Check that it is in the docomo folder of the publication.',
    short: '"{file}" is incomplete — upload it again. Its upload seems to have stopped half way.',
    size: '"{file}" does not have the right size. Please publish the comic again.',
    damaged: '"{file}" is damaged. Please publish the comic again.',
    noComic: 'Could not load "comic.json". Check that the whole web folder was uploaded.',
    comicJsonDamaged: 'comic.json is damaged: {detail}. Please publish the comic again.',
    comicJsonOutside: 'comic.json names "{file}", a file outside the comic\'s folder: it is not read. Please publish the comic again.',
    foreign: '"{file}" belongs to another publication than "comic.json". Upload the web and docomo folders of one publication together.',
    republished: 'This comic was published again while you were reading it. Reload the page to read the new version.',
    noFrames: 'This comic has no frames to show.',
    detail: 'Details: {detail}',
    end: 'The end',
    toFirst: 'Back to the first page',
    page: 'Page {i} / {n}',
    pageSlider: 'Page',
    menu: 'Menu',
    close: 'Close',
    direction: 'Reading direction',
    rtl: 'Right to left',
    ltr: 'Left to right',
    vertical: 'Vertical scroll',
    fit: 'Fit',
    fitScreen: 'Fit to screen',
    fitWidth: 'Fit to width',
    guided: 'Panel by panel',
    mobileView: 'View the mobile edition',
    picturesView: 'View the page pictures',
    fullScreen: 'Full screen',
    missingPicture: 'Could not load "{file}". Check that it is in the web/pages folder of the publication.',
    // --- the notes on a page of the pictures view -----------------------------
    offlinePicture: 'You are offline. This page ("{file}") has not been loaded yet: it needs the network to show.',
  },
};

/** The texts for a list of browser languages (navigator.languages). */
export function textsFor(languages) {
  const first = (languages && languages[0]) || '';
  return first.toLowerCase().startsWith('ja') ? TEXTS.ja : TEXTS.en;
}

/** A text with its {name} fields filled from `values`. */
export function fill(text, values = {}) {
  return text.replace(/\{(\w+)\}/g, (whole, name) => (name in values ? String(values[name]) : whole));
}
