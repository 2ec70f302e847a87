#!/usr/bin/env bash
# First-use set-up of the engine environment: the machine hive with the engine key
# (DLLPATH, CONFIGFILE01, SaveConfig) and a default configuration file beside it.
# Leaves an existing hive and configuration file alone.
set -euo pipefail
build=$1
hive=${MYR_SYSTEM_REGISTRY:?MYR_SYSTEM_REGISTRY must name the machine hive}
dir=$(dirname "$hive")
cfg="$dir/MYR.CFG"
mkdir -p "$dir"
# A .reg string escapes backslashes and double quotes.
reg_string() { local v=${1//\\/\\\\}; printf '"%s"' "${v//\"/\\\"}"; }
if [ ! -e "$hive" ]; then
  tmp=$(mktemp "$dir/.system.reg.XXXXXX")
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Database Engine]\r\n'
    printf '"DLLPATH"=%s\r\n' "$(reg_string "$build/engine")"
    printf '"CONFIGFILE01"=%s\r\n' "$(reg_string "$cfg")"
    printf '"SaveConfig"="WIN32"\r\n'
    printf '"ViewMode"="SPV"\r\n\r\n'
  } >"$tmp"
  chmod 0644 "$tmp"
  mv "$tmp" "$hive"
fi
if [ ! -e "$cfg" ] && [ -x "$build/engine/myr-defaultcfg" ]; then
  demo="$dir/demo"
  mkdir -p "$demo"
  "$build/engine/myr-defaultcfg" "$cfg" "$demo"
fi
