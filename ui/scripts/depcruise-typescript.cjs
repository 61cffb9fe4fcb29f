// Preloaded by "npm run layers". dependency-cruiser 17 (the last that runs on
// our Node 20) reads TypeScript through the compiler's JavaScript API, which
// TypeScript 7 no longer has. TypeScript 6 is installed beside ours as
// "typescript-compiler-api"; this lets dependency-cruiser, and only it, load
// that one under the name "typescript". Without it the cruise would skip every
// .ts and .tsx file and pass on nothing.
const Module = require("node:module");

const API = "typescript-compiler-api";
const NAME = /^typescript(?=\/|$)/;
const CRUISER = /[\\/]node_modules[\\/]dependency-cruiser[\\/]/;

require.resolve(`${API}/package.json`);

const resolve_filename = Module._resolveFilename;
Module._resolveFilename = function (request, parent, ...rest) {
  const redirected = NAME.test(request) && CRUISER.test(parent?.filename ?? "") ? request.replace(NAME, API) : request;
  return resolve_filename.call(this, redirected, parent, ...rest);
};

const hooks = `
export async function resolve(specifier, context, next) {
  const redirect = ${NAME}.test(specifier) && ${CRUISER}.test(decodeURIComponent(context.parentURL ?? ""));
  return next(redirect ? specifier.replace(${NAME}, "${API}") : specifier, context);
}`;
Module.register(`data:text/javascript,${encodeURIComponent(hooks)}`);
