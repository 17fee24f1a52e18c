// Fails when the page's source has an import circle between files, or between feature
// folders (src/<folder>). Type-only imports count too: they bind the folders as well.
import { relative, sep } from "node:path";

import { parseCircular, parseDependencyTree } from "dpdm";

const root = process.cwd();
const isSource = (file) =>
  file.startsWith(`src${sep}`) &&
  !/\.test\.tsx?$/.test(file) &&
  !file.includes(`${sep}fixture${sep}`) &&
  !file.startsWith(`src${sep}test${sep}`);

const tree = await parseDependencyTree(["src/**/*.ts", "src/**/*.tsx"], {
  context: root,
  transform: false,
  skipDynamicImports: false,
  exclude: /node_modules/,
});

const problems = [];
for (const circle of parseCircular(tree)) {
  if (circle.every(isSource)) problems.push(`file circle: ${circle.join(" -> ")}`);
}

// Folder graph: an edge for every import from one feature folder into another.
const folderOf = (file) => {
  const parts = relative("src", file).split(sep);
  return parts.length > 1 ? parts[0] : null;
};
const edges = new Map();
const why = new Map();
for (const [file, deps] of Object.entries(tree)) {
  if (!isSource(file) || !deps) continue;
  const from = folderOf(file);
  for (const dep of deps) {
    if (!dep.id || !isSource(dep.id)) continue;
    const to = folderOf(dep.id);
    if (!from || !to || from === to) continue;
    if (!edges.has(from)) edges.set(from, new Set());
    edges.get(from).add(to);
    if (!why.has(`${from}>${to}`)) why.set(`${from}>${to}`, `${file} -> ${dep.id}`);
  }
}
// Tarjan's strongly connected components: any with two or more folders is a circle.
let index = 0;
const stack = [];
const meta = new Map();
function visit(v) {
  meta.set(v, { index, low: index, on: true });
  index++;
  stack.push(v);
  for (const w of edges.get(v) ?? []) {
    if (!meta.has(w)) {
      visit(w);
      meta.get(v).low = Math.min(meta.get(v).low, meta.get(w).low);
    } else if (meta.get(w).on) {
      meta.get(v).low = Math.min(meta.get(v).low, meta.get(w).index);
    }
  }
  if (meta.get(v).low === meta.get(v).index) {
    const component = [];
    let w;
    do {
      w = stack.pop();
      meta.get(w).on = false;
      component.push(w);
    } while (w !== v);
    if (component.length > 1) {
      const inside = new Set(component);
      const links = [];
      for (const a of component)
        for (const b of edges.get(a) ?? []) if (inside.has(b)) links.push(`  ${a} -> ${b} (${why.get(`${a}>${b}`)})`);
      problems.push(`folder circle: ${component.sort().join(", ")}\n${links.join("\n")}`);
    }
  }
}
for (const v of edges.keys()) if (!meta.has(v)) visit(v);

if (problems.length) {
  console.error(problems.join("\n"));
  process.exit(1);
}
console.log("no import circles between files or folders");
