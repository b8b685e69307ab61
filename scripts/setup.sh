#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12. Does nothing when all of it is there.
# With the argument "fuzz", also installs what only fuzzing needs.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # Building and checking
  g++ cmake ninja-build ccache mold pkg-config python3 ca-certificates
  clang-format-19 clang-tidy-19 libgtest-dev libgmock-dev libbenchmark-dev valgrind
  # Text and data
  libexpected-dev libfmt-dev libabsl-dev libboost1.81-dev libboost-url1.81-dev libtomlplusplus-dev
  libcli11-dev libutf8proc-dev uuid-dev libdeflate-dev zlib1g-dev libarchive-dev libsnappy-dev
  # Numbers and cryptography
  libgmp-dev libmpfr-dev libsecp256k1-dev libssl-dev libsodium-dev python3-mnemonic
  # Networking
  libcurl4-openssl-dev libminiupnpc-dev libnatpmp-dev
  # What the gateway of the NAT tests needs
  iproute2 nftables libmnl0 libnftnl11
)
command -v npm >/dev/null || packages+=(nodejs npm)
[[ ${1-} != fuzz ]] || packages+=(clang-19 libclang-rt-19-dev llvm-19)

installed=$(dpkg-query --show --showformat '${db:Status-Status} ${Package};')
missing=()
for package in "${packages[@]}"; do
  [[ ";$installed" == *";installed $package;"* ]] || missing+=("$package")
done

# Says what root can do where this user can't install the missing packages, and stops.
advise_root() {
  cat >&2 <<EOF

Installing them needs root, $1. Either run this once as root:
  apt-get update && apt-get install --no-install-recommends ${missing[*]}
or install sudo and let this user use it (as root: apt-get install sudo && adduser $(id -un) sudo;
then log in again). Then run make again: once the packages are there, it needs no root.
EOF
  exit 1
}

if ((${#missing[@]} > 0)); then
  echo "Installing Debian packages: ${missing[*]}"
  as_root=(env DEBIAN_FRONTEND=noninteractive)
  if ((EUID != 0)); then
    command -v sudo >/dev/null || advise_root "and there is no sudo"
    sudo true || advise_root "and sudo refused"
    as_root=(sudo "${as_root[@]}")
  fi
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Unpacks a package as .cache/<name>, whole or not at all. Needs no root, and starts no service.
unpack() (
  package=$1 name=$2
  mkdir -p .cache && work=$(mktemp -d "$PWD/.cache/unpack.XXXXXX") && cd "$work" || exit
  trap 'rm -rf "$work"' EXIT

  # Where the system's package lists are missing or stale, private ones serve.
  apt=(apt-get -qq -o "Dir::State::Lists=$work" -o "Dir::Cache=$work" -o APT::Sandbox::User=root)
  apt-get -qq download "$package" 2>/dev/null ||
    { "${apt[@]}" update && "${apt[@]}" download "$package"; } || exit
  dpkg-deb --extract ./*.deb tree && mv -T tree "../$name"
)

if [[ ! -d .cache/miniupnpd ]]; then
  echo "Unpacking miniupnpd, the gateway of the NAT tests"
  unpack miniupnpd-nftables miniupnpd || echo "No miniupnpd: its tests will be skipped" >&2
fi

if ! cmp -s package-lock.json node_modules/.installed-lock.json; then
  echo "Installing npm packages: KZG sources, genesis data, Forge, anvil, cast and solc"
  # Forge's native packages ask for Node 20, which they never use. The lock file drops that line,
  # or under Debian's Node 18 npm would leave them out without a word.
  npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
  compgen -G 'node_modules/@foundry-rs/forge-linux-*/bin/forge' >/dev/null ||
    { echo "npm did not install Forge for this machine" >&2 && exit 1; }
  cp package-lock.json node_modules/.installed-lock.json
fi
