#!/usr/bin/env bash
# Deploys one chain from the example bundle, without an L1 node. `make demo` builds what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."

chain=901
workdir=build/demo
bundle=$(python3 -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).resolve().as_uri())' \
  build/release/forge/devnet/forge-artifacts)

run() {
  printf '\n$ cv-deployer %s\n' "$*"
  build/release/bin/cv-deployer "$@"
}

# Each demo is a fresh deployment: init refuses to replace one that a run before recorded.
rm -rf "$workdir"
run init --deployment-strategy genesis --l2-chain-ids $chain --workdir $workdir

printf '\nPointing the intent at %s\n' "$bundle"
sed -i "s|tag://[^\"]*|$bundle|" $workdir/intent.toml

# Only the stages' own lines are shown, and warnings.
run --log.format terminal apply --workdir $workdir | grep -E ' stage=|^(WARN|ERROR)'

for document in l1 genesis rollup; do
  run inspect $document --workdir $workdir --outfile $workdir/$document.json $chain
done

cat <<EOF

Chain $chain is deployed. Its documents are in $PWD/$workdir:
  intent.toml   what was asked for
  state.json    what was deployed
  l1.json       the addresses of its L1 contracts
  genesis.json  its genesis
  rollup.json   its rollup configuration
EOF
