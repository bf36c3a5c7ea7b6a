// A GIF decoder for the reader's strips: the first image of a GIF87a/GIF89a
// file, as palette indices over the logical screen, with the colour table
// that applies to it. No DOM, so node can run it.

export class GifError extends Error {}

function fail(why) {
  throw new GifError(why);
}

// Decodes the LZW data of one image into `out` (one index per pixel, in
// stream order). `minCodeSize` is 2 to 8.
function decodeLzw(data, minCodeSize, out) {
  const clear = 1 << minCodeSize;
  const end = clear + 1;
  const prefix = new Uint16Array(4096);
  const suffix = new Uint8Array(4096);
  const firstOf = new Uint8Array(4096);
  const lengthOf = new Uint16Array(4096);
  for (let c = 0; c < clear; c++) {
    suffix[c] = c;
    firstOf[c] = c;
    lengthOf[c] = 1;
  }
  let codeSize = minCodeSize + 1;
  let next = end + 1;
  let previous = -1;
  let bits = 0;
  let bitCount = 0;
  let pos = 0;
  let written = 0;
  const total = out.length;
  for (let i = 0; i < data.length; i++) {
    bits |= data[i] << bitCount;
    bitCount += 8;
    while (bitCount >= codeSize) {
      const code = bits & ((1 << codeSize) - 1);
      bits >>>= codeSize;
      bitCount -= codeSize;
      if (code === clear) {
        codeSize = minCodeSize + 1;
        next = end + 1;
        previous = -1;
        continue;
      }
      if (code === end) return written;
      let entry;
      if (code < next && (code < clear || code > end)) {
        entry = code;
      } else if (code === next && previous >= 0) {
        entry = -1;  // the code being defined: previous + first of previous
      } else {
        fail(`bad LZW code ${code}`);
      }
      if (previous >= 0 && next < 4096) {
        prefix[next] = previous;
        suffix[next] = entry >= 0 ? firstOf[entry] : firstOf[previous];
        firstOf[next] = firstOf[previous];
        lengthOf[next] = lengthOf[previous] + 1;
        if (entry < 0) entry = next;
        next++;
        if (next === 1 << codeSize && codeSize < 12) codeSize++;
      } else if (entry < 0) {
        fail('bad LZW code');
      }
      // Write the string of `entry` backwards into its place.
      const length = lengthOf[entry];
      if (written + length > total) fail('more pixels than the image holds');
      pos = written + length - 1;
      let c = entry;
      while (c > end) {
        out[pos--] = suffix[c];
        c = prefix[c];
      }
      out[pos] = c;
      written += length;
      previous = entry;
    }
  }
  return written;
}

/**
 * Decodes the first image of a GIF file; a logical screen or image wider or
 * higher than `maxSide` is refused before anything is allocated for it.
 * Gives { width, height, indices: Uint8Array(width * height), palette: Uint8Array(3 * n) },
 * the image placed on its logical screen (the rest background index).
 * Throws GifError on anything that is not a whole GIF.
 */
export function decodeGif(bytes, maxSide = 65535) {
  const at = (p) => {
    if (p >= bytes.length) fail('the file ends early');
    return bytes[p];
  };
  const u16 = (p) => at(p) | (at(p + 1) << 8);
  const signature = String.fromCharCode(at(0), at(1), at(2), at(3), at(4), at(5));
  if (signature !== 'GIF87a' && signature !== 'GIF89a') fail('not a GIF file');
  const width = u16(6);
  const height = u16(8);
  if (width === 0 || height === 0) fail('empty logical screen');
  if (width > maxSide || height > maxSide) fail(`a picture of ${width} x ${height}`);
  const flags = at(10);
  const background = at(11);
  let p = 13;
  let palette = null;
  if (flags & 0x80) {
    const n = 3 << ((flags & 7) + 1);
    if (p + n > bytes.length) fail('the file ends early');
    palette = bytes.subarray(p, p + n);
    p += n;
  }
  for (;;) {
    const kind = at(p++);
    if (kind === 0x21) {
      p++;  // label
      for (let size = at(p++); size !== 0; size = at(p++)) p += size;
    } else if (kind === 0x2c) {
      const left = u16(p);
      const top = u16(p + 2);
      const w = u16(p + 4);
      const h = u16(p + 6);
      const imageFlags = at(p + 8);
      if (w > maxSide || h > maxSide) fail(`an image of ${w} x ${h}`);
      p += 9;
      if (imageFlags & 0x80) {
        const n = 3 << ((imageFlags & 7) + 1);
        if (p + n > bytes.length) fail('the file ends early');
        palette = bytes.subarray(p, p + n);
        p += n;
      }
      if (!palette) fail('no colour table');
      const minCodeSize = at(p++);
      if (minCodeSize < 2 || minCodeSize > 8) fail(`bad LZW code size ${minCodeSize}`);
      // Gather the data sub-blocks.
      let length = 0;
      const blocks = [];
      for (let size = at(p++); size !== 0; size = at(p++)) {
        if (p + size > bytes.length) fail('the file ends early');
        blocks.push(bytes.subarray(p, p + size));
        length += size;
        p += size;
      }
      const data = new Uint8Array(length);
      let o = 0;
      for (const b of blocks) {
        data.set(b, o);
        o += b.length;
      }
      const stream = new Uint8Array(w * h);
      if (decodeLzw(data, minCodeSize, stream) !== stream.length) fail('fewer pixels than the image holds');
      const indices = new Uint8Array(width * height).fill(background);
      const rows = [];
      if (imageFlags & 0x40) {
        for (const [start, step] of [[0, 8], [4, 8], [2, 4], [1, 2]]) {
          for (let y = start; y < h; y += step) rows.push(y);
        }
      } else {
        for (let y = 0; y < h; y++) rows.push(y);
      }
      rows.forEach((y, r) => {
        const sy = top + y;
        if (sy >= height) return;
        const visible = Math.min(w, width - left);
        if (visible > 0) indices.set(stream.subarray(r * w, r * w + visible), sy * width + left);
      });
      return { width, height, indices, palette };
    } else if (kind === 0x3b) {
      fail('no image in the file');
    } else {
      fail(`unknown block 0x${kind.toString(16)}`);
    }
  }
}
