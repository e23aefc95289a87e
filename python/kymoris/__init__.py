"""Kymoris from Python: a blocking oscilloscope API for test scripts, and a late-bound
automation client for the Kymoris controls.

The oscilloscope of a drive, without a window (``help(kymoris.Scope)``)::

    import kymoris
    with kymoris.Scope("drive.osc", "Vexo:0,1000#SIM:") as scope:
        scope.read("MaxSpeed")                       # a parameter by name, engineering units
        cap = scope.capture(["Speed", "Torque"], samples=1000)
        cap["Speed"].values                          # numpy.ndarray of float64
        cap.save("run.acq")
    cap = kymoris.load("run.acq")

Errors raise kymoris.Error subclasses: LinkError, DefinitionsError, CaptureTimeout (also
a TimeoutError) and DriveRefused. ``kymoris.simulated_drive()`` runs the simulated drive on
a pseudo-terminal, and the pytest plugin ``kymoris.testing`` gives it as a fixture.

The controls, late bound::

    import kymoris
    scope = kymoris.Dispatch("KYMORISOCX.KymorisOCXCtrl.1")
    scope.ViewToolbar = True             # property put
    print(scope.AcquisitionsNum)         # property get
    scope.OpenDefFile("drive.osc", 1)    # method
    chart.UserStringText(0)              # indexed property get
    chart.UserStringText[0] = "Label"    # ... and put (or .set(0, "Label"))
    kymoris.pump(500)                    # let posted commands and timers run

Values map to Python as int, float, bool, str, None, lists (arrays; lists of numbers
travel as arrays of 8-byte reals) and Dispatch objects. Out arguments are left out of
the call and come back after the result: ``result, out1, ... = obj.Method(in1, ...)``.
A failure raises kymoris.Error with the HRESULT and its text.
"""

import collections.abc as _abc
import os as _os
import warnings as _warnings

from . import _kymoris as _k

__version__ = _k.__version__

__all__ = ["Scope", "Capture", "Channel", "load", "simulated_drive", "demo_definitions",
           "Error", "LinkError", "DefinitionsError", "CaptureTimeout", "DriveRefused",
           "Dispatch", "Connection", "connect", "pump", "wait_until", "host", "registry_path",
           "scripted_ui", "queue_ui_answer", "UiLog", "__version__"]

_METHOD = _k.DISPATCH_METHOD
_GET = _k.DISPATCH_PROPERTYGET
_PUT = _k.DISPATCH_PROPERTYPUT
_PUTREF = _k.DISPATCH_PROPERTYPUTREF
_VT_DISPATCH = 9
_VT_UNKNOWN = 13

# Exceptions raised by event handlers while native code was running; re-raised as soon as
# control is back in Python, so that no failure in a sink goes unseen.
_pending = []


class Error(Exception):
    """Every failure kymoris reports. ``str(e)`` is the reason, as the tools print it.

    A failed automation call (``Dispatch``) also carries ``hresult`` (the unsigned 32-bit
    code), ``text`` (its text), ``member``, ``argerr`` and ``detail`` (the reason the callee
    gave, or None); the Scope's errors have ``hresult`` None and their reason in ``detail``.
    """

    hresult = None
    text = None
    member = None
    argerr = None
    detail = None

    def __init__(self, hresult=None, text=None, member=None, argerr=None, detail=None):
        if not isinstance(hresult, int):
            # A reason, from the capture job.
            self.detail = hresult
            super().__init__(*([] if hresult is None else [hresult]))
            return
        self.hresult = hresult & 0xFFFFFFFF
        self.text = text or _k.hresult_text(self.hresult)
        self.member = member
        self.argerr = argerr
        self.detail = detail
        message = "%s (0x%08X)" % (self.text, self.hresult)
        if member:
            message += " in %s" % member
        if argerr is not None:
            message += ", argument %d" % argerr
        if detail:
            message += ": %s" % detail
        super().__init__(message)


class LinkError(Error):
    """The link to the drive: the port cannot be opened, the link was lost, or the drive does
    not answer."""


class DefinitionsError(Error):
    """The definitions: the file cannot be read, a signal or parameter it does not have, or a
    drive whose firmware is not the one it describes."""


class CaptureTimeout(Error, TimeoutError):
    """The capture did not come within its timeout (an armed drive is disarmed again)."""


class DriveRefused(Error):
    """The drive answered with an error, or kept another value than was written."""


def _raise_pending():
    if _pending:
        error = _pending[0]
        _pending.clear()
        raise error


def _check(hr, member=None, argerr=None, detail=None):
    if hr < 0:
        raise Error(hr, member=member, argerr=argerr, detail=detail)


class _Member:
    """What one name of an interface offers: its DISPID and, per kind, result and parameters."""

    def __init__(self, name, dispid):
        self.name = name
        self.dispid = dispid
        self.kinds = {}

    def params(self, kind):
        return self.kinds.get(kind, (0, []))[1]

    def result(self, kind):
        return self.kinds.get(kind, (0, []))[0]


def _members_of(obj):
    table = obj.members()
    if table is None:
        return None
    members = {}
    for name, dispid, kind, result, params in table:
        m = members.setdefault(name.lower(), _Member(name, dispid))
        m.kinds.setdefault(kind, (result, params))
    return members


class Dispatch:
    """A late-bound automation object, created by ProgID or class id ("{...}")."""

    def __init__(self, target):
        if isinstance(target, str):
            hr, obj, detail = _k.create(target)
            _check(hr, member=target, detail=detail or None)
        elif isinstance(target, Dispatch):
            obj = target._obj
        elif isinstance(target, _k.Object):
            obj = target
        else:
            raise TypeError("Dispatch() takes a ProgID, a class id or a dispatch object")
        object.__setattr__(self, "_obj", obj)
        object.__setattr__(self, "_members", _members_of(obj))

    # -- calls ----------------------------------------------------------------------------

    def _invoke(self, name, dispid, flags, args):
        hr, result, outs, argerr, why = self._obj.invoke(dispid, flags, list(args))
        _raise_pending()
        _check(hr, member=name, argerr=argerr, detail=why)
        return result, outs

    def _dispid(self, name):
        hr, dispid = self._obj.id_of_name(name)
        if hr < 0:
            raise AttributeError("%s has no member %r" % (self._describe(), name))
        return dispid

    def _member(self, name):
        if self._members is None:
            return None
        m = self._members.get(name.lower())
        if m is None:
            raise AttributeError("%s has no member %r" % (self._describe(), name))
        return m

    def _call(self, name, dispid, kind, flags, params, args):
        """Calls with `args` for the in parameters; out parameters come back after the result."""
        if params is None:
            result, outs = self._invoke(name, dispid, flags, args)
            return result
        ins = [p for p in params if not p[1]]
        full = len(args) == len(params) and len(ins) != len(params)
        if not full and len(args) != len(ins):
            raise Error(_k.DISP_E_BADPARAMCOUNT, member=name,
                        detail="%d argument(s) given, %d expected" % (len(args), len(ins)))
        passed, given = [], iter(args)
        for vt, out in params:
            if out:
                passed.append(_k.Out(next(given)) if full else _k.Out())
            else:
                passed.append(next(given))
        result, outs = self._invoke(name, dispid, flags, passed)
        has_result = self._members[name.lower()].result(kind) != 0
        if not outs:
            return result if has_result else None
        if has_result:
            return (result, *outs)
        return outs[0] if len(outs) == 1 else tuple(outs)

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        m = self._member(name)
        if m is None:
            dispid = self._dispid(name)
            try:
                result, _ = self._invoke(name, dispid, _GET, [])
                return result
            except Error as e:
                if e.hresult != (_k.DISP_E_MEMBERNOTFOUND & 0xFFFFFFFF):
                    raise
                return _Method(self, name, dispid, None)
        if "method" in m.kinds:
            return _Method(self, m.name, m.dispid, m.params("method"))
        if "get" in m.kinds and any(not out for vt, out in m.params("get")):
            return _Indexed(self, m)
        if "get" in m.kinds:
            return self._call(m.name, m.dispid, "get", _GET, m.params("get"), [])
        # A put's last parameter is the value; more than that makes it indexed.
        if len(m.params("put")) > 1 or len(m.params("putref")) > 1:
            return _Indexed(self, m)
        raise Error(_k.DISP_E_MEMBERNOTFOUND, member=m.name, detail="the property can only be written")

    def __setattr__(self, name, value):
        if name.startswith("_"):
            raise AttributeError("cannot set %s" % name)
        m = self._member(name)
        if m is None:
            self._invoke(name, self._dispid(name), _PUT, [value])
            return
        _put(self, m, (), value)

    # -- identity -------------------------------------------------------------------------

    def __eq__(self, other):
        return isinstance(other, Dispatch) and self._obj.identity() == other._obj.identity()

    def __hash__(self):
        return hash(self._obj.identity())

    def __dir__(self):
        names = [m.name for m in (self._members or {}).values()]
        return sorted(set(names) | set(object.__dir__(self)))

    def _describe(self):
        return "<kymoris.Dispatch at 0x%x>" % self._obj.identity()

    __repr__ = _describe


def _put(obj, m, index, value):
    # A dispatch object goes by reference where the property takes one.
    if "putref" in m.kinds and (isinstance(value, Dispatch) or "put" not in m.kinds):
        kind, flags = "putref", _PUTREF
    elif "put" in m.kinds:
        kind, flags = "put", _PUT
    else:
        raise Error(_k.DISP_E_MEMBERNOTFOUND, member=m.name, detail="the property is read-only")
    obj._call(m.name, m.dispid, kind, flags, m.params(kind), [*index, value])


class _Method:
    def __init__(self, owner, name, dispid, params):
        self._owner, self._name, self._dispid, self._params = owner, name, dispid, params

    def __call__(self, *args):
        flags = _METHOD if self._params is not None else _METHOD | _GET
        return self._owner._call(self._name, self._dispid, "method", flags, self._params, args)

    def __repr__(self):
        return "<kymoris method %s>" % self._name


class _Indexed:
    """An indexed property: ``p(i)`` or ``p[i]`` reads, ``p[i] = v`` or ``p.set(i, v)`` writes."""

    def __init__(self, owner, member):
        self._owner, self._m = owner, member

    def __call__(self, *index):
        return self._owner._call(self._m.name, self._m.dispid, "get", _GET, self._m.params("get"), index)

    def __getitem__(self, index):
        return self(*(index if isinstance(index, tuple) else (index,)))

    def __setitem__(self, index, value):
        _put(self._owner, self._m, index if isinstance(index, tuple) else (index,), value)

    def set(self, *index_and_value):
        if not index_and_value:
            raise TypeError("set() needs the index and the value")
        _put(self._owner, self._m, index_and_value[:-1], index_and_value[-1])

    def __repr__(self):
        return "<kymoris indexed property %s>" % self._m.name


class Connection:
    """An event sink attached to an object; ``disconnect()`` (or leaving a ``with``) detaches it."""

    def __init__(self, native, events):
        self._native = native
        self.events = events

    @property
    def connected(self):
        return self._native.connected

    def disconnect(self):
        hr = self._native.disconnect()
        _check(hr, member="disconnect")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.disconnect()


def connect(obj, sink):
    """Attaches `sink` to the default event source of `obj`.

    Each event calls the sink's method of the event's name (or "On" + name) with the event's
    arguments; a sink that is itself callable gets ``sink(name, *args)`` for events it has no
    method for. What a handler raises is re-raised by the call that let the event run.
    """
    target = obj._obj if isinstance(obj, Dispatch) else obj

    def dispatch(name, dispid, args):
        # Nothing may leave here: the event may be running inside the event loop, where an
        # exception would have to cross native code. Finding the handler can fail too.
        try:
            handler = None
            if name:
                handler = getattr(sink, name, None) or getattr(sink, "On" + name, None)
            if handler is None and callable(sink):
                key = name if name else dispid

                def handler(*a):
                    return sink(key, *a)

            if handler is not None:
                handler(*args)
        except BaseException as e:  # noqa: B902 - handed back to the caller
            _pending.append(e)

    hr, native, events = target.connect(dispatch)
    _check(hr, member="connect")
    return Connection(native, list(events))


def pump(ms):
    """Runs the Qt event loop for `ms` milliseconds (posted commands, timers, events); it
    returns after about `ms`, 1 included; 0 runs what is pending and returns."""
    _k.pump(int(ms))
    _raise_pending()


def wait_until(predicate, timeout=5.0):
    """Runs the event loop until predicate() is true or `timeout` seconds pass; returns predicate()."""
    done = _k.wait_until(predicate, int(timeout * 1000))
    _raise_pending()
    return done


# Qt key codes of the keys scripts name most.
_KEYS = {"escape": 0x01000000, "tab": 0x01000001, "backspace": 0x01000003, "return": 0x01000004,
         "enter": 0x01000005, "insert": 0x01000006, "delete": 0x01000007, "home": 0x01000010,
         "end": 0x01000011, "left": 0x01000012, "up": 0x01000013, "right": 0x01000014,
         "down": 0x01000015, "pageup": 0x01000016, "pagedown": 0x01000017, "space": 0x20}
_BUTTONS = {"left": 1, "right": 2, "middle": 4}
_MODIFIERS = {"shift": 1, "ctrl": 2, "control": 2, "alt": 4}
_PRESS, _MOVE, _RELEASE, _DOUBLE = 0, 1, 2, 3


def _mods(modifiers):
    if isinstance(modifiers, str):
        modifiers = [modifiers]
    bits = 0
    for m in modifiers or ():
        if m.lower() not in _MODIFIERS:
            raise ValueError("unknown modifier %r (shift, ctrl, alt)" % m)
        bits |= _MODIFIERS[m.lower()]
    return bits


def _button(button):
    if button not in _BUTTONS:
        raise ValueError("unknown button %r (left, right, middle)" % button)
    return _BUTTONS[button]


class Host:
    """A control shown in a window of its own (offscreen without a display).

    Input can be simulated in the control window's client coordinates: ``press``, ``move``,
    ``release``, ``click``, ``double_click``, ``drag``, ``key`` and ``drop_text``; each sends
    the events to the widget under the point (while a button is held, to the widget that
    got the press) and lets them run, so the control's events arrive before it returns.
    """

    def __init__(self, native, control):
        self._native = native
        self.control = control

    def _mouse(self, action, x, y, button, modifiers):
        ok = self._native.mouse(action, int(x), int(y), _button(button), _mods(modifiers))
        _raise_pending()
        if not ok:
            raise ValueError("no window under (%d, %d)" % (x, y))

    def press(self, x, y, button="left", modifiers=()):
        self._mouse(_PRESS, x, y, button, modifiers)

    def move(self, x, y, modifiers=()):
        self._mouse(_MOVE, x, y, "left", modifiers)

    def release(self, x, y, button="left", modifiers=()):
        self._mouse(_RELEASE, x, y, button, modifiers)

    def click(self, x, y, button="left", modifiers=()):
        self.press(x, y, button, modifiers)
        self.release(x, y, button, modifiers)

    def double_click(self, x, y, button="left", modifiers=()):
        self.click(x, y, button, modifiers)
        self._mouse(_DOUBLE, x, y, button, modifiers)
        self.release(x, y, button, modifiers)

    def drag(self, x0, y0, x1, y1, button="left", modifiers=()):
        self.press(x0, y0, button, modifiers)
        self.move(x1, y1, modifiers)
        self.release(x1, y1, button, modifiers)

    def key(self, x, y, key, modifiers=()):
        """Presses and releases `key` (a Qt key code, a name like "Delete", or one character)
        on the widget under (x, y)."""
        if isinstance(key, str):
            code = _KEYS.get(key.lower(), ord(key.upper()) if len(key) == 1 else None)
            if code is None:
                raise ValueError("unknown key %r" % key)
            key = code
        ok = self._native.key(int(x), int(y), int(key), _mods(modifiers))
        _raise_pending()
        if not ok:
            raise ValueError("no window under (%d, %d)" % (x, y))

    def drop_text(self, x, y, text, modifiers=()):
        """Drags `text` over (x, y) and drops it; whether the window took it."""
        taken = self._native.drop_text(int(x), int(y), str(text), _mods(modifiers))
        _raise_pending()
        return taken

    def resize(self, width, height):
        self._native.resize(width, height)

    @property
    def size(self):
        return self._native.size()

    def grab(self):
        """The window's frame as a NumPy uint8 array of height x width x 4 (RGBA), drawn
        now and not encoded: what screenshot() writes, without the PNG."""
        return self._native.grab()

    def screenshot(self, path):
        ok, error = self._native.screenshot(str(path))
        if not ok:
            raise OSError(error or "cannot write %s" % path)

    def save_state(self, clear_dirty=True):
        """The control's state as bytes (its stream persistence), to hand to load_state."""
        hr, state = self._native.save_state(bool(clear_dirty))
        _check(hr, member="save_state")
        return state

    def load_state(self, state):
        """Gives the control a state save_state returned; kymoris.Error when it refuses it."""
        _check(self._native.load_state(bytes(state)), member="load_state")

    def close(self):
        self._native.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def host(obj, width, height):
    """Shows control `obj` in a container window of width x height; returns a Host."""
    target = obj._obj if isinstance(obj, Dispatch) else obj
    hr, native, error = _k.host(target, int(width), int(height))
    _check(hr, member="host", detail=error or None)
    return Host(native, obj)


def registry_path():
    """The class registry this process reads (KYMORIS_REGISTRY, else the per-user file)."""
    return _k.registry_path()


class UiLog(_abc.Sequence):
    """The live list of (title, text) of every message shown since scripted_ui(): a
    sequence (``len``, ``[i]``, slices, iteration, ``in``, ``index``, ``count``), and
    ``clear()``."""

    def __init__(self, native):
        self._native = native

    def __len__(self):
        return len(self._native)

    def __getitem__(self, index):
        return self._native[index]

    def clear(self):
        self._native.clear()

    def __repr__(self):
        return repr(self._native)


def scripted_ui():
    """From now on, for the life of the process, no message box or dialog waits for a user:
    every message box gets its default button, every file, colour and print dialog is
    cancelled unless an answer was queued, and a control's own dialogs (acquisition and
    tracks properties, the new acquisition's name) answer Cancel. Returns the live list of
    (title, text) of every message shown since (a UiLog)."""
    from . import _kymoris_ui
    return UiLog(_kymoris_ui.scripted_ui())


def queue_ui_answer(answer):
    """Queues an answer for scripted_ui(): a path (str) for the next file dialog, None to
    cancel it, or an int (1 OK, 2 Cancel, 6 Yes, 7 No) for the next message box."""
    from . import _kymoris_ui
    _kymoris_ui.queue_ui_answer(answer)


_k.set_dispatch_wrapper(Dispatch)


def _register_modules():
    """The deliverable modules of this build or install register themselves into the
    registry when it lacks them, as on the first start of kymoris."""
    here = _os.path.dirname(_os.path.abspath(__file__))
    folders = [_os.path.normpath(_os.path.join(here, *up)) for up in
               (("..", "..", "lib"),            # the build tree: <build>/python/kymoris
                ("..", "..", "..", "kymoris"))]  # an install: <prefix>/lib/python3/dist-packages/kymoris
    for line in _k.register_missing_modules([f for f in folders if _os.path.isdir(f)]):
        if not line.startswith("registered "):
            _warnings.warn("kymoris: " + line, RuntimeWarning, stacklevel=3)


_register_modules()

from ._scope import (Capture, Channel, Scope, demo_definitions, load,  # noqa: E402
                     simulated_drive)

for _public in (Capture, Channel, Scope, demo_definitions, load, simulated_drive):
    _public.__module__ = __name__
