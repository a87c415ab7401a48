// Writes the offline copy's worker for a built page: node make_sw.mjs TEMPLATE WEB_DIR FILE...
// Each file goes into the worker's table with its size and SHA-256, and the version is the hash of the table and
// of the worker's own code, so any change to any file, the worker included, makes a new version.
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [template, dir, ...files] = process.argv.slice(2);
if (!template || !dir || !files.length) {
  console.error("usage: node make_sw.mjs TEMPLATE WEB_DIR FILE...");
  process.exit(2);
}
const table = files.map((name) => {
  let data;
  try {
    data = readFileSync(join(dir, name));
  } catch (e) {
    console.error(`make_sw: ${join(dir, name)}: ${e.code === "ENOENT" ? "missing" : e.message}`);
    process.exit(1);
  }
  return { url: name, size: data.length, sha256: createHash("sha256").update(data).digest("hex") };
});
const code = readFileSync(template, "utf8");
const version = createHash("sha256").update(JSON.stringify(table)).update(code).digest("hex").slice(0, 16);
const text = code.replace("@VERSION@", version).replace("@FILES@", JSON.stringify(table));
writeFileSync(join(dir, "sw.js"), text);
console.log(`offline copy: version ${version}, ${table.length} files`);
