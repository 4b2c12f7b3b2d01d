#!/usr/bin/env bash
# Fails when a source includes a layer above its own. The build already refuses widget
# headers below the windows (those libraries do not link Qt Widgets); this also catches
# an include of a widget-free header from a higher layer.
set -euo pipefail
cd "$(dirname "$0")/.."
allowed_data="data"
allowed_net="data|net"
allowed_orders="data|orders"
allowed_app="data|net|orders|app"
status=0
for layer in data net orders app; do
  allowed_var="allowed_$layer"
  allowed="${!allowed_var}"
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    echo "wrong-direction include: $hit" >&2
    status=1
  done < <(grep -nE '#include "[a-z]+/' src/$layer/*.h src/$layer/*.cpp | grep -vE "#include \"($allowed)/" || true)
done
# The data and server layers run on the update worker's thread too. On Windows the
# thread-local JIT stack of a QRegularExpression match is destroyed after that thread's
# thread-local storage is freed, so a worker that matched a regular expression brings
# the program down when it ends; those layers read their texts by hand.
while IFS= read -r hit; do
  [ -n "$hit" ] || continue
  echo "QRegularExpression in a layer the update worker runs: $hit" >&2
  status=1
done < <(grep -nE 'QRegularExpression' src/data/*.h src/data/*.cpp src/net/*.h src/net/*.cpp || true)
# Below the windows no widget or GUI header, however it is spelt (<QWidget>, <QtWidgets/QWidget>,
# <QtWidgets>): the Qt include root is on every layer's path, so the compiler alone does not
# stop <QtWidgets/QWidget> in the data layer.
qt_include="$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)"
gui_headers="$(ls "$qt_include/QtWidgets" "$qt_include/QtGui" "$qt_include/QtPrintSupport" 2>/dev/null | grep -E '^Q[A-Za-z]+$' | sort -u)"
for layer in data net orders; do
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    header="$(sed -E 's/.*#include <(Qt(Widgets|Gui|PrintSupport)\/)?([A-Za-z]+)>.*/\3/' <<<"$hit")"
    if grep -qE '#include <Qt(Widgets|Gui|PrintSupport)[/>]' <<<"$hit" || grep -qxF "$header" <<<"$gui_headers"; then
      echo "widget or GUI header below the windows: $hit" >&2
      status=1
    fi
  done < <(grep -nE '#include <Q' src/$layer/*.h src/$layer/*.cpp || true)
done
if [ $status -eq 0 ]; then
  echo "layers: every include points down; no widget or GUI header below the windows; no regular expressions on the worker's side"
fi
exit $status
