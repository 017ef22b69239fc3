#!/usr/bin/env bash
# Builds and signs an update package of Kestro and the manifest that offers it.
#
#   scripts/build-update-package.sh --program build/release/kestro --version 0.3.2 \
#       --secret-key ~/.kestro-release/minisign.key --base-url https://updates.example/downloads \
#       --out dist/update [--notes "What changed"] [--platform linux-x86_64]
#
# Writes <out>/Kestro_<version>_<platform>.tar.gz (the program as "kestro"), its .minisig beside
# it, and <out>/latest.json. The secret key stays where it is kept (never in this repository);
# minisign asks for its password when it has one. Upload the package, then latest.json.
set -euo pipefail

program="" version="" secret_key="" base_url="" out="" notes="" platform="linux-$(uname -m)"
while [ $# -gt 0 ]; do
  case "$1" in
    --program) program="$2"; shift 2 ;;
    --version) version="$2"; shift 2 ;;
    --secret-key) secret_key="$2"; shift 2 ;;
    --base-url) base_url="${2%/}"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --notes) notes="$2"; shift 2 ;;
    --platform) platform="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
for name in program version secret_key base_url out; do
  if [ -z "${!name}" ]; then echo "missing --${name//_/-}" >&2; exit 2; fi
done
[ -x "$program" ] || { echo "not an executable program: $program" >&2; exit 2; }
[ -f "$secret_key" ] || { echo "no secret key at $secret_key" >&2; exit 2; }
command -v minisign >/dev/null || { echo "minisign is not installed" >&2; exit 2; }

mkdir -p "$out"
package="Kestro_${version}_${platform}.tar.gz"
staging="$(mktemp -d)"
trap 'rm -rf "$staging"' EXIT
install -m 0755 "$program" "$staging/kestro"
tar -C "$staging" --owner=0 --group=0 --numeric-owner -czf "$out/$package" kestro

minisign -S -s "$secret_key" -m "$out/$package" -t "Kestro $version $platform" >/dev/null

python3 - "$out" "$package" "$version" "$notes" "$platform" "$base_url" <<'PY'
import base64, datetime, json, os, sys
out, package, version, notes, platform, base_url = sys.argv[1:]
with open(os.path.join(out, package + ".minisig"), "rb") as f:
    signature = base64.b64encode(f.read()).decode()
manifest = {
    "version": version,
    "notes": notes,
    "pub_date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
    "platforms": {platform: {"url": f"{base_url}/{package}", "signature": signature}},
}
with open(os.path.join(out, "latest.json"), "w") as f:
    json.dump(manifest, f, indent=2)
    f.write("\n")
PY
echo "$out/$package"
