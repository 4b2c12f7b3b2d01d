#!/usr/bin/python3
"""Adds an item to the cart the way a screen reader user does: through the
accessibility bus (AT-SPI), by invoking the add action of an item's cell in the
price list, with no mouse or key event. Runs the real program under Xvfb with a
private D-Bus session and the local vendor server as its proxy (127.0.0.1 only).

Environment: DRAVOLIN_EXE, VENDOR_SERVER, MAKE_DEMO_USERDATA, PRICE_FIXTURE.
Exits 0 on success, 1 on failure, 77 (skipped) when the accessibility packages
(python3-gi, gir1.2-atspi-2.0, at-spi2-core, dbus) or Xvfb are missing.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import warnings

SKIP = 77
ADD = 'Добавить к заказу'
ITEM_NAME = 'Амоксициллин 15%'
LAUNCHERS = ('/usr/libexec/at-spi-bus-launcher', '/usr/lib/at-spi2-core/at-spi-bus-launcher')


def skip(reason):
    print('SKIP: ' + reason)
    sys.exit(SKIP)


def fail(reason):
    print('FAIL: ' + reason)
    sys.exit(1)


def check_packages():
    try:
        import gi
        gi.require_version('Atspi', '2.0')
        from gi.repository import Atspi  # noqa: F401
    except (ImportError, ValueError) as e:
        skip('python3-gi with gir1.2-atspi-2.0 is not installed (%s)' % e)
    if not shutil.which('dbus-run-session'):
        skip('dbus-run-session is not installed (Debian package dbus-bin)')
    if not any(os.path.exists(p) for p in LAUNCHERS):
        skip('at-spi-bus-launcher is not installed (Debian package at-spi2-core)')
    if not shutil.which('Xvfb'):
        skip('Xvfb is not installed (Debian package xvfb)')
    for name in ('DRAVOLIN_EXE', 'VENDOR_SERVER', 'MAKE_DEMO_USERDATA', 'PRICE_FIXTURE'):
        if not os.environ.get(name):
            fail('%s is not set (run the test through ctest)' % name)


def start_xvfb():
    read, write = os.pipe()
    # -noreset: without it the server resets whenever its last client leaves (the
    # accessibility bus launcher does so early), and a program connecting meanwhile is refused.
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-noreset', '-screen', '0', '1280x900x24', '-nolisten',
                             'tcp'],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b''
    with os.fdopen(read, 'rb') as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        fail('Xvfb did not start')
    return xvfb, ':' + number.decode()


def start_vendor_server(work):
    vendor = os.path.join(work, 'vendor')
    orders = os.path.join(work, 'orders')
    os.makedirs(vendor)
    os.makedirs(orders)
    shutil.copy(os.environ['PRICE_FIXTURE'], os.path.join(vendor, 'price.xml'))
    server = subprocess.Popen([os.environ['VENDOR_SERVER'], '--port', '0', '--bind', '127.0.0.1', '--data-dir', vendor,
                               '--orders-dir', orders, '--log', os.path.join(work, 'vendor.log')],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    line = server.stdout.readline().strip()
    prefix = 'listening on 127.0.0.1:'
    if not line.startswith(prefix):
        server.kill()
        fail('the local vendor server did not start: ' + line)
    return server, int(line[len(prefix):])


def find(node, test, depth=0, limit=12):
    """The first accessible under node (depth first) that passes test; tables are not entered."""
    if node is None or depth > limit:
        return None
    try:
        if test(node):
            return node
        if node.get_role_name() in ('table', 'tree table', 'tree', 'list'):
            return None
        for i in range(node.get_child_count()):
            found = find(node.get_child_at_index(i), test, depth + 1, limit)
            if found is not None:
                return found
    except Exception:  # an object went away while we looked
        return None
    return None


def wait_for(what, fn, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = fn()
        if value:
            return value
        time.sleep(0.2)
    fail('timed out waiting for ' + what)


def actions_of(obj):
    action = obj.get_action_iface()
    if action is None:
        return []
    return [action.get_action_name(i) for i in range(action.get_n_actions())]


def do_action(obj, name):
    names = actions_of(obj)
    if name not in names:
        fail('no action "%s" on "%s"; it has %s' % (name, obj.get_name(), names))
    if not obj.get_action_iface().do_action(names.index(name)):
        fail('the action "%s" was refused' % name)


def cell_named(table, name, column):
    t = table.get_table_iface()
    for row in range(t.get_n_rows()):
        cell = t.get_accessible_at(row, column)
        if cell is not None and cell.get_name() == name:
            return row
    return -1


def drive(display):
    # The *_iface accessors work on every libatspi of Debian 12 on; newer ones call them deprecated.
    warnings.simplefilter('ignore', DeprecationWarning)
    import gi
    gi.require_version('Atspi', '2.0')
    from gi.repository import Atspi

    work = tempfile.mkdtemp(prefix='dravolin-atspi-')
    server = program = None
    try:
        server, port = start_vendor_server(work)
        data_home = os.path.join(work, 'home')
        data_dir = os.path.join(data_home, 'Dravolin')
        os.makedirs(data_dir)
        shutil.copy(os.environ['PRICE_FIXTURE'], os.path.join(data_dir, 'price.xml'))
        subprocess.run([os.environ['MAKE_DEMO_USERDATA'], '--data-home', data_home, '--host', '127.0.0.1', '--port',
                        str(port)], check=True, stdout=subprocess.DEVNULL)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM='xcb', XDG_DATA_HOME=data_home,
                   DRAVOLIN_DATA_DIR=data_dir, QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1', QT_ACCESSIBILITY='1',
                   LANG='C.UTF-8')
        program = subprocess.Popen([os.environ['DRAVOLIN_EXE']], env=env)

        desktop = Atspi.get_desktop(0)

        def application():
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_name() == 'Dravolin':
                    return app
            return None

        app = wait_for('the program on the accessibility bus', application)

        def table_named(name):
            return lambda: find(app, lambda n: n.get_name() == name and n.get_table_iface() is not None)

        price = wait_for('the price list', table_named('Прайс-лист'))
        cart = wait_for('the cart', table_named('Корзина'))
        prices = price.get_table_iface()
        if cart.get_table_iface().get_n_rows() != 0:
            fail('the cart is not empty at the start')

        # The group row first: its toggle opens it.
        wait_for('the price list rows', lambda: prices.get_n_rows() > 0)
        group = prices.get_accessible_at(0, 0)
        do_action(group, 'Toggle')
        wait_for('the group to open', lambda: prices.get_n_rows() > 1)
        row = wait_for('the item row', lambda: cell_named(price, ITEM_NAME, 0) + 1) - 1
        add_cell = None
        for column in range(prices.get_n_columns()):
            cell = prices.get_accessible_at(row, column)
            if cell is not None and ADD in actions_of(cell):
                add_cell = cell
                break
        if add_cell is None:
            fail('no cell of the item row offers "%s"' % ADD)
        if add_cell.get_name() != ADD:
            fail('the add cell is called "%s"' % add_cell.get_name())
        do_action(add_cell, ADD)

        carts = cart.get_table_iface()
        wait_for('the item in the cart', lambda: carts.get_n_rows() == 1)
        line = carts.get_accessible_at(0, 0).get_name()
        if line != ITEM_NAME:
            fail('the cart shows "%s"' % line)
        # The count cell holds its editor.
        count = carts.get_accessible_at(0, 1)
        if count.get_child_count() != 1 or count.get_child_at_index(0).get_text_iface() is None:
            fail('the count cell shows no editor')
        count_text = count.get_child_at_index(0).get_text_iface()
        if count_text.get_text(0, -1).strip() != '1':
            fail('the count is "%s"' % count_text.get_text(0, -1))
        # A second add of the same item counts it up.
        do_action(add_cell, ADD)
        wait_for('the count of 2', lambda: count_text.get_text(0, -1).strip() == '2', 10)
        if carts.get_n_rows() != 1:
            fail('a second add made a new cart line')
        print('PASS: "%s" invoked through AT-SPI put "%s" into the cart' % (ADD, ITEM_NAME))
    finally:
        for p in (program, server):
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(work, ignore_errors=True)


def main():
    check_packages()
    if os.environ.get('DRAVOLIN_ATSPI_INNER') != '1':
        # A private session bus: the accessibility bus it starts is this test's alone.
        env = dict(os.environ, DRAVOLIN_ATSPI_INNER='1')
        env.pop('DBUS_SESSION_BUS_ADDRESS', None)
        env.pop('AT_SPI_BUS_ADDRESS', None)
        return subprocess.call(['dbus-run-session', '--', sys.executable, os.path.abspath(__file__)], env=env)
    xvfb, display = start_xvfb()
    launcher = subprocess.Popen([next(p for p in LAUNCHERS if os.path.exists(p)), '--launch-immediately'],
                                env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    try:
        os.environ['DISPLAY'] = display
        drive(display)
    finally:
        for p in (launcher, xvfb):
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
    return 0


if __name__ == '__main__':
    sys.exit(main())
