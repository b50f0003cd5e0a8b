#!/usr/bin/env bash
# Fails when a room of src/ includes one it may not (the table in the README's layout
# section), when a system header sits outside its room, or when units include one another
# in a circle. scripts/test.sh runs it first; it also runs alone.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 scripts/check-includes.py .
