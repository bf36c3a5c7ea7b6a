// Running programs for the browser tests: arguments reach the program as
// they are, in the work folder, and a program that hangs is stopped.
import { describe, it, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { runTool, makeWorkFolder, toolPath } from './lib/tools.mjs';

describe('runTool', () => {
  const folders = [];
  after(async () => Promise.all(folders.map((f) => f.remove())));
  const node = process.execPath; // stands in for one of our tools: it echoes what it was given

  it('passes every argument unchanged, without a shell, in the work folder', async () => {
    const work = await makeWorkFolder();
    folders.push(work);
    const args = ['-e', 'console.log(JSON.stringify({ argv: process.argv.slice(1), cwd: process.cwd() })); process.exit(3)',
      'next.swf.html', '0.png', 'a b.png', '$(touch pwned)', '; touch pwned2', '*.png'];
    const r = await runTool(node, args, { cwd: work.dir });
    assert.equal(r.status, 3);
    assert.deepEqual(JSON.parse(r.stdout), { argv: args.slice(2), cwd: work.dir });
    assert.ok(!existsSync(path.join(work.dir, 'pwned')) && !existsSync(path.join(work.dir, 'pwned2')), 'no shell ran');
  });

  it('copies the files it is given into a new work folder', async () => {
    const source = await makeWorkFolder();
    folders.push(source);
    await writeFile(path.join(source.dir, 'x.png'), 'PNG');
    const work = await makeWorkFolder({ '0.png': path.join(source.dir, 'x.png') });
    folders.push(work);
    assert.notEqual(work.dir, source.dir);
    const r = await runTool(node, ['-e', 'process.stdout.write(require("fs").readFileSync("0.png", "latin1"))'], { cwd: work.dir });
    assert.equal(r.stdout, 'PNG');
    await work.remove();
    assert.ok(!existsSync(work.dir));
  });

  it('kills a program that runs past its time', async () => {
    const r = await runTool(node, ['-e', 'setTimeout(() => {}, 60000)'], { timeoutMs: 300 });
    assert.equal(r.signal, 'SIGKILL');
  });

  it('says what to build when a program of this build is missing', async () => {
    assert.throws(() => toolPath('no-such-tool'), /no-such-tool not found under .*cmake --build .* --target no-such-tool/);
    await assert.rejects(runTool('no-such-tool', []), /not found/);
  });
});
