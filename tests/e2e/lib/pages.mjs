// HTML pages that embed a movie the way the product's preview page does: an
// <object> for the ActiveX player with an <embed> for the plug-in inside it.
// Ruffle itself is never part of a page; the harness adds it to every page.

const escapeAttr = (s) => String(s).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
// A file name as a relative URL: "#", "?" and blanks must not change its meaning.
const relativeUrl = (name) => name.split('/').map(encodeURIComponent).join('/');

/** A bare page with the movie at the top-left corner of a black page, at stage size. */
export function embedPageHtml(swfName, { width = 240, height = 253 } = {}) {
  const src = escapeAttr(relativeUrl(swfName));
  return [
    '<!DOCTYPE html>',
    `<html><head><meta charset="utf-8"><title>${escapeAttr(swfName)}</title></head>`,
    '<body bgcolor="black" style="margin:0">',
    `<object classid="clsid:d27cdb6e-ae6d-11cf-96b8-444553540000" width="${width}" height="${height}" id="movie" align="middle">`,
    '<param name="allowScriptAccess" value="sameDomain" />',
    `<param name="movie" value="${src}" />`,
    '<param name="quality" value="high" />',
    '<param name="bgcolor" value="#000000" />',
    `<embed src="${src}" quality="high" bgcolor="#000000" width="${width}" height="${height}" name="movie" align="middle" allowScriptAccess="sameDomain" type="application/x-shockwave-flash" />`,
    '</object></body></html>',
    '',
  ].join('\n');
}

// Stand-ins for the two player download addresses, which are settings of the builder.
// ".invalid" never resolves, and the harness lets no request leave 127.0.0.1 anyway.
export const PLAYER_CABINET = 'https://player.invalid/cabs/flash/swflash.cab';
export const PLAYER_DOWNLOAD = 'https://player.invalid/go/getflashplayer';

/**
 * The preview page the builder writes for a movie, text and CR LF line ends as it
 * writes them: for tests that put a chain of pages together without the builder.
 */
export function previewPageText(movieName, { cabinet = PLAYER_CABINET, download = PLAYER_DOWNLOAD } = {}) {
  const fragments = [
    '<!-- saved from url=(0013)about:internet -->\n\n<html><title>Zorbly Preview</title><body bgcolor=black>\n',
    '<center>\n<font color=white><b>Zorbly Preview</font></b>\n<p>\n<hr>',
    `\n<object classid="clsid:d27cdb6e-ae6d-11cf-96b8-444553540000" codebase="${cabinet}#version=6,0,0,0"  width="240" height="253" id="0USwEUeuehmugVXC0YV" align="middle">`,
    '\n<param name="allowScriptAccess" value="sameDomain" />',
    `\n<param name="movie" value="${movieName}" />`,
    '\n<param name="quality" value="high" />',
    '\n<param name="bgcolor" value="#000000" />',
    `\n<embed src="${movieName}" quality="high" bgcolor="#000000" width="240" height="253" name="0USwEUeuehmugVXC0YV" align="middle" allowScriptAccess="sameDomain" type="application/x-shockwave-flash" pluginspage="${download}" />`,
    '\n</object></center><HR></body></html>',
  ];
  return fragments.join('').replace(/\n/g, '\r\n');
}
