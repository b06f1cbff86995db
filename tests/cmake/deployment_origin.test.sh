# The deployment addresses that a build accepts, and the origin that the pages' policy then allows:
# https anywhere, http only on the loopback host, nothing that could leave the page module's quoted
# text or the policy's directive.
set -euo pipefail
script=$(dirname "$0")/deployment_origin.cmake
failures=0
check() {
  local url=$1 want=$2 got
  if got=$("${CMAKE:-cmake}" "-DURL=$url" -P "$script" 2>/dev/null); then
    got=${got#-- origin=}
  else
    got=refused
  fi
  if [ "$got" != "$want" ]; then
    echo "FAIL: '$url' gave '$got', wanted '$want'" >&2
    failures=$((failures + 1))
  fi
}
check "" ""
check "https://nibblet.example.com/version.json" "https://nibblet.example.com"
check "https://records.example.com:8443/api/collections/nb_feedback/records" "https://records.example.com:8443"
check "https://a.example/x?y=1&z=%20#top" "https://a.example"
check "http://127.0.0.1:22460/site/version.json" "http://127.0.0.1:22460"
check "http://localhost/version.json" "http://localhost"
check "http://nibblet.example.com/version.json" refused
check "ftp://a.example/version.json" refused
check "javascript:alert(1)" refused
check "https://a.example/x'+alert(1)+'" refused
check 'https://a.example/x"y' refused
check 'https://a.example/x\y' refused
check "https://a.example/x y" refused
check "https://a.example/<script>" refused
check "https://a.example; script-src *" refused
check "https://user@a.example/" refused
[ "$failures" -eq 0 ] && echo "deployment addresses: all cases pass"
