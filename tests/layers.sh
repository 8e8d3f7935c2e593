#!/usr/bin/env bash
# Fails when a file includes a layer above its own: nothing outside app/
# includes app/, and the window kit ui/ includes no window of an area.
set -u
cd "$1"
status=0
hits=$(grep -l -E '#include\s*"app/' data/* ui/* charge/* reports/* printing/* tools/* bench/* $(ls -d admin 2>/dev/null | sed 's|$|/*|') 2>/dev/null)
if [ -n "$hits" ]; then
  echo "These files include the program shell app/:"; echo "$hits"; status=1
fi
hits=$(grep -l -E '#include\s*"(charge|reports|admin)/' ui/* data/* printing/* 2>/dev/null)
if [ -n "$hits" ]; then
  echo "These lower-layer files include a window area:"; echo "$hits"; status=1
fi
exit $status
