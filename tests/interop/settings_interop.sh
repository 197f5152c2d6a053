#!/usr/bin/env bash
# The settings file against the independent reference implementation, both ways.
set -euo pipefail
tool=$1 python=$2 fixtures=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
config=$XDG_CONFIG_HOME/Mirolvanta/config.xml

"$tool" set question2 "Où êtes-vous né ? <&>"
"$tool" set a2 "answer two"
[[ $("$python" "$fixtures/reference_settings.py" read "$config" question2) == "Où êtes-vous né ? <&>" ]]
[[ $("$python" "$fixtures/reference_settings.py" read "$config" a2) == "answer two" ]]

"$python" "$fixtures/reference_settings.py" write "$config" passwordhash="from the reference" a3=x
[[ $("$tool" get passwordhash) == "from the reference" ]]

"$python" "$fixtures/reference_settings.py" verify "$fixtures"
echo "settings interop: 3 passed, 0 failed"
