# Sourced by the scripts that build or test the front end: puts the project's
# own Node first on PATH once scripts/setup.sh has brought one into tools/node
# (it does where the machine's Node is older than 20.19, as Debian 12's is).
qiro_node_bin="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tools/node/node_modules/.bin"
if [[ -x "$qiro_node_bin/node" && ":$PATH:" != *":$qiro_node_bin:"* ]]; then
  export PATH="$qiro_node_bin:$PATH"
fi
