// Packs the built store (a folder) into store.bin and its table of contents store.json for the page:
// node pack_store.mjs RES_DIR OUT_DIR
import { createHash } from "node:crypto";
import { readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join, relative, sep } from "node:path";

const [resDir, outDir] = process.argv.slice(2);
if (!resDir || !outDir) {
  console.error("usage: node pack_store.mjs RES_DIR OUT_DIR");
  process.exit(2);
}

function walk(dir, out) {
  for (const name of readdirSync(dir).sort()) {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) walk(p, out);
    else out.push(p);
  }
  return out;
}

const files = [];
const parts = [];
let offset = 0;
for (const p of walk(resDir, [])) {
  const data = readFileSync(p);
  files.push([relative(resDir, p).split(sep).join("/"), offset, data.length]);
  parts.push(data);
  offset += data.length;
}
if (files.length === 0) {
  console.error(`pack_store: ${resDir}: no files (build the game's content first)`);
  process.exit(1);
}
const all = Buffer.concat(parts);
const sha256 = createHash("sha256").update(all).digest("hex");
writeFileSync(join(outDir, "store.bin"), all);
writeFileSync(join(outDir, "store.json"), JSON.stringify({ size: all.length, sha256, files }));
console.log(`store: ${files.length} files, ${all.length} bytes`);
