// Only the services know the OMS's and the engine's request paths: a view or feature
// module that spells one out would bypass the named calls and their typed arguments.
const REQUEST_PATH = /^\/(api|v1)\//;

/** @type {import("eslint").Rule.RuleModule} */
export const noRequestPaths = {
  meta: {
    type: "problem",
    docs: { description: "forbid OMS and engine request paths outside the services" },
    messages: { path: "Request path {{path}} belongs in the services; call their named function instead." },
    schema: [],
  },
  create(context) {
    const report = (node, text) => context.report({ node, messageId: "path", data: { path: JSON.stringify(text) } });
    return {
      Literal(node) {
        if (typeof node.value === "string" && REQUEST_PATH.test(node.value)) report(node, node.value);
      },
      TemplateLiteral(node) {
        // A path may start in the first piece only: `${base}/api/` joins a base, not a path.
        const head = node.quasis[0]?.value.cooked ?? "";
        if (REQUEST_PATH.test(head)) report(node, head);
      },
    };
  },
};

export default { rules: { "no-request-paths": noRequestPaths } };
