// _kymoris: the native half of the Python module. It turns Python values into Variants and
// back, calls IDispatch members by DISPID, advises Python event sinks and runs the Qt event
// loop. The Python half (kymoris/__init__.py) gives it attribute syntax and exceptions.
// Everything runs on the thread that imported the module, with the GIL held throughout:
// events reach Python only while a call into this module is running on that thread.
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/ModuleSetup.h"
#include "platform/automation/Automation.h"
#include "platform/qt/HostedControl.h"
#include "platform/qt/QtHost.h"
#include "platform/registry/ClassRegistry.h"
#include "platform/registry/Registry.h"

namespace py = pybind11;
using namespace kym;

namespace {

// How Python sees a dispatch object: the wrapper class the Python half registers.
py::object g_wrapDispatch = py::none();

// Holds one reference to an automation object for as long as the Python object lives. get() lends
// the pointer without adding a reference.
class Object {
public:
    explicit Object(ComPtr<IDispatch> d) : m_d(std::move(d)) {}
    IDispatch* get() const { return m_d.get(); }

private:
    ComPtr<IDispatch> m_d;
};

// An out argument: passed by reference, initialised with `value`.
struct OutArg {
    py::object value = py::none();
};

py::object fromVariant(const VARIANT& v);

// Reads the first dimension only. A null array becomes an empty list, and the result counts from 0
// whatever the array's lower bound is.
py::object fromArray(SAFEARRAY* a)
{
    if (a && a->vt == VT_R8) {
        // The common case of sample arrays, straight from the array's memory.
        const auto n = Py_ssize_t(a->rgsabound[0].cElements);
        const auto* data = static_cast<const double*>(a->pvData);
        // A list made with a length starts with empty slots, which the loop must fill before any
        // Python code sees the list.
        py::list out(n);
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject* x = PyFloat_FromDouble(data[i]);
            if (!x) throw py::error_already_set();
            // Takes over the reference to x, so x needs no release here.
            PyList_SET_ITEM(out.ptr(), i, x);
        }
        return out;
    }
    py::list out;
    if (!a) return out;
    // SafeArrayGetElement expects indices that start at the lower bound: with a bound of 1 and
    // three elements they are 1, 2 and 3.
    const std::int32_t lo = a->rgsabound[0].lLbound;
    for (std::uint32_t i = 0; i < a->rgsabound[0].cElements; ++i) {
        const std::int32_t index = lo + std::int32_t(i);
        Variant element;
        if (a->vt == VT_VARIANT) {
            // An element that is a variant is copied whole, type included, so the destination is
            // the variant itself.
            SafeArrayGetElement(a, &index, &element);
        } else {
            // Elements other than variants are read into a variant of their type.
            element.vt = a->vt;
            // The type is set first so that the variant's cleanup knows what it holds, such as a
            // string to free. If the read fails the type goes back to empty, and cleanup leaves
            // the unfilled value alone.
            if (FAILED(SafeArrayGetElement(a, &index, &element.raw))) element.vt = VT_EMPTY;
        }
        // Goes back through fromVariant, so an array inside an array becomes a nested list.
        out.append(fromVariant(element));
    }
    return out;
}

py::object fromVariant(const VARIANT& in)
{
    // Arrays are read where they are; only scalars are copied out of a reference.
    if (in.vt & VT_ARRAY) return fromArray((in.vt & VT_BYREF) ? (in.pparray ? *in.pparray : nullptr) : in.parray);
    // Follows the reference before anything is copied, so an array held by the referenced variant
    // is also read in place.
    if (in.vt == (VT_BYREF | VT_VARIANT) && in.pvarVal) return fromVariant(*in.pvarVal);
    Variant v;
    // Replaces a reference with the value it points to, so the switch below needs no cases for
    // references. A variant that cannot be copied becomes None.
    if (FAILED(VariantCopyInd(&v, &in))) return py::none();
    if (v.vt & VT_ARRAY) return fromArray(v.parray);
    switch (v.vt) {
    case VT_EMPTY: case VT_NULL: return py::none();
    case VT_I1: return py::int_(v.cVal);
    case VT_UI1: return py::int_(v.bVal);
    case VT_I2: return py::int_(v.iVal);
    case VT_UI2: return py::int_(v.uiVal);
    case VT_I4: return py::int_(v.lVal);
    case VT_UI4: return py::int_(v.ulVal);
    case VT_INT: return py::int_(v.intVal);
    case VT_UINT: return py::int_(v.uintVal);
    case VT_R4: return py::float_(v.fltVal);
    case VT_R8: return py::float_(v.dblVal);
    // True is stored as -1 in a variant, so the test is for anything but zero.
    case VT_BOOL: return py::bool_(v.boolVal != 0);
    // DISP_E_PARAMNOTFOUND in an error variant is the convention for an omitted optional argument,
    // hence None; other codes come through as numbers.
    case VT_ERROR: return v.scode == DISP_E_PARAMNOTFOUND ? py::object(py::none()) : py::object(py::int_(v.scode));
    case VT_BSTR: return py::str(v.toUtf8());
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        // An object known only as IUnknown is asked for its IDispatch here. One that has none, or
        // a null pointer, becomes None.
        Variant d;
        if (FAILED(VariantChangeType(&d, &v, 0, VT_DISPATCH)) || !d.pdispVal) return py::none();
        py::object obj = py::cast(Object(ComPtr<IDispatch>(d.pdispVal)));
        // Until set_dispatch_wrapper has been called, Python gets the bare Object.
        return g_wrapDispatch.is_none() ? obj : g_wrapDispatch(obj);
    }
    default: return py::none();
    }
}

Variant toVariant(py::handle h);

// A number a Python list may hold as an array of reals: float or int, not bool.
bool isReal(PyObject* o)
{
    // Python's bool is a subclass of int, so without the exclusion True in a list would turn into
    // 1.0 instead of a boolean variant.
    return PyFloat_Check(o) || (PyLong_Check(o) && !PyBool_Check(o));
}

// The upper limit matches the signed 32-bit indices used to put elements. The exceptions reach
// Python as ValueError and MemoryError.
SafeArray newArray(VARTYPE vt, Py_ssize_t n)
{
    if (n < 0 || std::uint64_t(n) > INT32_MAX) throw py::value_error("array too large");
    SafeArray a(vt, std::uint32_t(n));
    if (!a) throw std::bad_alloc();
    return a;
}

// A list, tuple or other sequence in one pass: reals straight into an array of reals; at the
// first item that is not a number the reals so far move into an array of variants.
Variant arrayOf(py::handle h)
{
    // A list or tuple comes back as itself and other iterables as a new list. The items are
    // borrowed pointers, so fast must stay alive while they are read.
    py::object fast = py::reinterpret_steal<py::object>(PySequence_Fast(h.ptr(), "not a sequence"));
    if (!fast) throw py::error_already_set();
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.ptr());
    PyObject** items = PySequence_Fast_ITEMS(fast.ptr());
    SafeArray reals = newArray(VT_R8, n);
    auto* out = static_cast<double*>(reals.get()->pvData);
    Py_ssize_t i = 0;
    for (; i < n && isReal(items[i]); ++i) {
        out[i] = PyFloat_AsDouble(items[i]);
        // -1.0 is both a valid number and the error mark, so only a pending exception tells them
        // apart. An int too large for a double ends here as OverflowError.
        if (out[i] == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    }
    // An empty sequence also returns here, as an array of reals with no elements.
    if (i == n) return Variant::adoptArray(reals.detach());
    // For [1, 2.5, "a", 3] the first loop stops at i = 2. Cells 0 and 1 become the reals 1.0 and
    // 2.5, then "a" and 3 are converted one by one, so this 3 stays an integer although the 1
    // became a real.
    SafeArray any = newArray(VT_VARIANT, n);
    auto* cells = static_cast<VARIANT*>(any.get()->pvData);
    for (Py_ssize_t k = 0; k < i; ++k) {
        cells[k].vt = VT_R8;
        cells[k].dblVal = out[k];
    }
    for (; i < n; ++i) {
        const Variant e = toVariant(items[i]);
        const std::int32_t index = std::int32_t(i);
        // Puts a copy into the array; e frees its own value at the end of each turn.
        SafeArrayPutElement(any.get(), &index, static_cast<const VARIANT*>(&e));
    }
    return Variant::adoptArray(any.detach());
}

// Converts one element at a time for buffers that are not packed 8-byte reals. The stride is in
// bytes and may be larger than the element or negative, as in a reversed NumPy view, where the
// pointer already stands at the first element.
template <typename T>
void copyReals(const py::buffer_info& b, double* out)
{
    const auto* base = static_cast<const char*>(b.ptr);
    for (Py_ssize_t i = 0; i < b.shape[0]; ++i) {
        T x;
        // memcpy instead of a cast pointer, because a stride can put elements at addresses not
        // aligned for T.
        std::memcpy(&x, base + i * b.strides[0], sizeof x);
        // 64-bit integers beyond 2^53 are rounded: 9007199254740993 becomes 9007199254740992.
        out[i] = double(x);
    }
}

// An object with the buffer protocol (array.array, memoryview, a NumPy array) of one
// dimension and a numeric element type, as an array of reals: a plain copy for 8-byte reals.
Variant arrayOfBuffer(py::handle h)
{
    const py::buffer_info b = py::reinterpret_borrow<py::buffer>(h).request();
    if (b.ndim != 1) throw py::type_error("only one-dimensional buffers can pass as arrays");
    std::string format = b.format;
    // One leading byte-order mark is dropped, so "<d" is read as "d". The big-endian mark stays,
    // so ">d" still has two characters and is refused below.
    if (!format.empty() && (format[0] == '@' || format[0] == '=' || format[0] == '<')) format.erase(0, 1);
    SafeArray a = newArray(VT_R8, b.shape[0]);
    auto* out = static_cast<double*>(a.get()->pvData);
    if (format.size() != 1) throw py::type_error("cannot pass a buffer of format '" + b.format + "' as an array");
    switch (format[0]) {
    case 'd':
        // A stride equal to the element size means that the values lie side by side. A slice such
        // as a[::2] has a stride of 16 and goes through copyReals.
        if (b.strides[0] == sizeof(double))
            std::memcpy(out, b.ptr, std::size_t(b.shape[0]) * sizeof(double));
        else
            copyReals<double>(b, out);
        break;
    case 'f': copyReals<float>(b, out); break;
    case 'b': copyReals<signed char>(b, out); break;
    case 'B': copyReals<unsigned char>(b, out); break;
    case 'h': copyReals<short>(b, out); break;
    case 'H': copyReals<unsigned short>(b, out); break;
    case 'i': copyReals<int>(b, out); break;
    case 'I': copyReals<unsigned int>(b, out); break;
    case 'l': copyReals<long>(b, out); break;
    case 'L': copyReals<unsigned long>(b, out); break;
    case 'q': copyReals<long long>(b, out); break;
    case 'Q': copyReals<unsigned long long>(b, out); break;
    default: throw py::type_error("cannot pass a buffer of format '" + b.format + "' as an array");
    }
    return Variant::adoptArray(a.detach());
}

Variant toVariant(py::handle h)
{
    // None becomes an empty variant, which fromVariant turns back into None.
    if (h.is_none()) return {};
    if (py::isinstance<py::bool_>(h)) return Variant(h.cast<bool>());
    if (py::isinstance<py::int_>(h)) {
        int overflow = 0;
        const long long x = PyLong_AsLongLongAndOverflow(h.ptr(), &overflow);
        // The smallest fitting type wins: -1 goes as a signed 32-bit integer, 3000000000 as an
        // unsigned one and 5000000000 as a double. The overflow test is needed because x is -1
        // when the int does not fit 64 bits.
        if (overflow == 0 && x >= INT32_MIN && x <= INT32_MAX) return Variant(std::int32_t(x));
        if (overflow == 0 && x >= 0 && x <= UINT32_MAX) return Variant(std::uint32_t(x));
        // Beyond 32 bits the callee's own conversion decides (usually DISP_E_OVERFLOW).
        double d = PyLong_AsDouble(h.ptr());
        // An int beyond the range of a double raises OverflowError; that is cleared and an
        // infinity of the same sign is passed, so the refusal is left to the callee.
        if (d == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            d = overflow < 0 ? -HUGE_VAL : HUGE_VAL;
        }
        return Variant(d);
    }
    if (py::isinstance<py::float_>(h)) return Variant(h.cast<double>());
    if (py::isinstance<py::str>(h)) return Variant(std::string_view(h.cast<std::string>()));
    // Tested before buffers and sequences, so bytes pass as text and not as an array of small
    // numbers.
    if (py::isinstance<py::bytes>(h)) return Variant(std::string_view(h.cast<std::string>()));
    if (py::isinstance<Object>(h)) return Variant(h.cast<Object&>().get());
    // Unwraps a Python object that keeps a native Object in _obj, so wrapped objects can be passed
    // as arguments directly.
    if (py::hasattr(h, "_obj") && py::isinstance<Object>(h.attr("_obj"))) return Variant(h.attr("_obj").cast<Object&>().get());
    if (PyObject_CheckBuffer(h.ptr())) return arrayOfBuffer(h);
    // Sets and other containers without positions are not sequences and end in the TypeError
    // below.
    if (PySequence_Check(h.ptr()) && !PyDict_Check(h.ptr())) return arrayOf(h);
    throw py::type_error("cannot pass a " + std::string(py::str(h.get_type().attr("__name__"))) +
                         " to an automation call");
}

// What an out argument gives back. A writable one-dimensional buffer of 8-byte reals that
// still fits the array takes the values in place and comes back as itself, so sample
// buffers passed by reference (AddSamples, GetSamples) are not turned into lists.
py::object outValue(const py::object& given, const Variant& v)
{
    if (v.vt == (VT_ARRAY | VT_R8) && v.parray && PyObject_CheckBuffer(given.ptr())) {
        Py_buffer view;
        // Fails for read-only objects such as bytes; the error is then cleared and the values come
        // back as a list.
        if (PyObject_GetBuffer(given.ptr(), &view, PyBUF_WRITABLE | PyBUF_FORMAT | PyBUF_STRIDES) == 0) {
            // In the buffer protocol a missing format means unsigned bytes.
            std::string_view format = view.format ? view.format : "B";
            if (!format.empty() && (format[0] == '@' || format[0] == '=' || format[0] == '<')) format.remove_prefix(1);
            // The length must match exactly: if the callee replaced an array of 100 reals by one
            // of 120, the buffer is left untouched and a list of 120 is returned.
            const bool fits = view.ndim == 1 && format == "d" && view.shape[0] == Py_ssize_t(v.parray->rgsabound[0].cElements);
            if (fits) {
                const auto* from = static_cast<const double*>(v.parray->pvData);
                auto* to = static_cast<char*>(view.buf);
                for (Py_ssize_t i = 0; i < view.shape[0]; ++i)
                    std::memcpy(to + i * view.strides[0], from + i, sizeof(double));
            }
            // Must run whether or not the values fitted, because an object such as array.array
            // cannot be resized while a view of it is held.
            PyBuffer_Release(&view);
            if (fits) return given;
        } else {
            PyErr_Clear();
        }
    }
    return fromVariant(v);
}

// invoke(): (hr, result, [out values], argerr or None, the callee's reason or None)
py::tuple invokeMember(Object& self, DISPID id, std::uint16_t flags, py::list args)
{
    const std::size_t n = args.size();
    // Sized once and never grown, because the by-reference entries in passed point at its elements
    // and a reallocation would leave them dangling.
    std::vector<Variant> values(n);  // the values, out slots included
    std::vector<Variant> passed(n);  // what Invoke gets: out slots by reference
    std::vector<bool> isOut(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        py::handle a = args[i];
        if (py::isinstance<OutArg>(a)) {
            isOut[i] = true;
            // The given value is converted and handed over as well, so the callee can read an out
            // argument before it writes to it.
            values[i] = toVariant(a.cast<OutArg&>().value);
            passed[i] = Variant::byRef(static_cast<VARIANT*>(&values[i]));
        } else {
            passed[i] = toVariant(a);
        }
    }
    Variant result;
    // This value stands for no argument blamed and becomes None in the result; argument 0 would
    // otherwise look the same.
    std::uint32_t argErr = UINT32_MAX;
    // A reason left by an earlier call must not be taken for this call's.
    SetErrorInfo(0, nullptr);
    const HRESULT hr = invoke(self.get(), id, flags, passed, &result, &argErr);
    // Read before the clearing call below, which would discard it. After a successful call no
    // reason is fetched.
    const std::string why = FAILED(hr) ? takeErrorDescription().toUtf8() : std::string();
    SetErrorInfo(0, nullptr);
    py::list outs;
    // Out values are returned after a failed call too, in argument order: (a, Out(x), b, Out(y))
    // gives two entries, for x and then y.
    for (std::size_t i = 0; i < n; ++i)
        if (isOut[i]) outs.append(outValue(args[i].cast<OutArg&>().value, values[i]));
    return py::make_tuple(hr, SUCCEEDED(hr) ? fromVariant(result) : py::object(py::none()), outs,
                          argErr == UINT32_MAX ? py::object(py::none()) : py::object(py::int_(argErr)),
                          why.empty() ? py::object(py::none()) : py::object(py::str(why)));
}

const char* kindName(MemberKind k)
{
    switch (k) {
    case MemberKind::Method: return "method";
    case MemberKind::PropertyGet: return "get";
    case MemberKind::PropertyPut: return "put";
    case MemberKind::PropertyPutRef: return "putref";
    }
    return "method";
}

// members(): [(name, dispid, kind, result vt, [(vt, out)])], or None without a member table.
py::object members(Object& self)
{
    const MemberTable* table = nullptr;
    std::uint32_t count = 0;
    // The tests run in this order so that the table is asked for only when the object reports
    // having one; each failure means None, not an exception.
    if (FAILED(self.get()->GetTypeInfoCount(&count)) || count == 0 || FAILED(self.get()->GetTypeInfo(0, 0, &table)) ||
        !table)
        return py::none();
    py::list out;
    // Walks from the object's own table to its bases, so the derived entries come first in the
    // list.
    for (const MemberTable* t = table; t; t = t->base)
        for (const MemberEntry& e : t->entries) {
            py::list params;
            for (const ParamInfo& p : e.params) params.append(py::make_tuple(p.vt, p.out));
            out.append(py::make_tuple(e.name, e.dispid, kindName(e.kind), e.result, params));
        }
    return out;
}

py::tuple idOfName(Object& self, const std::string& name)
{
    // Starts as unknown, so the tuple has a defined id when the lookup fails. Failure is reported
    // through hr, not raised.
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = getIdOfName(self.get(), decodeBytes(name), id);
    return py::make_tuple(hr, id);
}

// Two interface pointers to one COM object can differ, but asking for IUnknown gives the same
// address each time. The number is comparable only while the object is alive, since it holds no
// reference.
std::uintptr_t identity(Object& self)
{
    ComPtr<IUnknown> u = queryInterface<IUnknown>(self.get());
    return reinterpret_cast<std::uintptr_t>(u.get());
}

// A Python event sink: events arrive by DISPID and go to `dispatch(name, dispid, args)`.
class PySink final : public IDispatch {
public:
    PySink(py::function dispatch, const Guid& source, const MemberTable* table)
        : m_dispatch(std::move(dispatch)), m_source(source), m_table(table) {}

    // Also answers to the source's own event interface, because connection points commonly ask a
    // sink for that one in Advise.
    HRESULT QueryInterface(const Guid& iid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = (iid == IUnknown::iid || iid == IDispatch::iid || iid == m_source) ? this : nullptr;
        if (!*object) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // A plain counter is enough because the module runs on a single thread.
    std::uint32_t AddRef() override { return ++m_refs; }
    std::uint32_t Release() override
    {
        const std::uint32_t n = --m_refs;
        // The destructor is private, so this is the only place a sink is destroyed, and it cannot
        // be put on the stack.
        if (n == 0) delete this;
        return n;
    }
    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, const MemberTable**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const Guid&, const OLECHAR* const* names, std::uint32_t count, LCID, DISPID* ids) override
    {
        // Without a table from the source there are no names to resolve; events still arrive by
        // number.
        if (!m_table) return E_NOTIMPL;
        return dispatchGetIDsOfNames(*m_table, names, count, ids);
    }
    HRESULT Invoke(DISPID id, const Guid&, LCID, std::uint16_t, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   std::uint32_t*) override
    {
        py::tuple args(params ? params->cArgs : 0);
        // Automation passes arguments last first: with three of them args[0] is taken from
        // rgvarg[2]. A null params gives an empty tuple.
        for (std::uint32_t i = 0; params && i < params->cArgs; ++i)
            args[i] = fromVariant(params->rgvarg[params->cArgs - 1 - i]);
        // An event without a table entry is still delivered, with None for its name, so Python can
        // go by the number.
        const MemberEntry* e = m_table ? m_table->find(id, MemberKind::Method) : nullptr;
        py::object name = e ? py::object(py::str(e->name)) : py::object(py::none());
        // The Python half catches what a handler raises and re-raises it in the caller; what
        // still escapes must not unwind through the firing object's code.
        try {
            m_dispatch(name, id, args);
        } catch (py::error_already_set& e) {
            // Reports the exception through Python's hook for unraisable errors and clears it.
            e.discard_as_unraisable("kymoris event sink");
        }
        // A handler's return value is not passed on: the firing object gets an empty result and
        // S_OK.
        if (result) VariantClear(result);
        return S_OK;
    }

private:
    ~PySink() = default;
    py::function m_dispatch;
    Guid m_source;
    const MemberTable* m_table;
    // Starts at 0; the ComPtr that receives the new sink in connectSink takes the first reference.
    std::uint32_t m_refs = 0;
};

// Owns one advise and ends it at the latest when the Python object is destroyed. It cannot be
// copied, because two copies would both unadvise the same cookie.
class Connection {
public:
    Connection(ComPtr<IConnectionPoint> cp, std::uint32_t cookie) : m_cp(std::move(cp)), m_cookie(cookie) {}
    ~Connection() { disconnect(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    HRESULT disconnect()
    {
        // A second disconnect does nothing and returns S_FALSE, so an explicit call followed by
        // the destructor is fine.
        if (!m_cp) return S_FALSE;
        const HRESULT hr = m_cp->Unadvise(m_cookie);
        // Dropped even when Unadvise failed, so the call is not repeated and connected() turns
        // false.
        m_cp = nullptr;
        return hr;
    }
    bool connected() const { return bool(m_cp); }

private:
    ComPtr<IConnectionPoint> m_cp;
    std::uint32_t m_cookie;
};

// connect(): (hr, Connection or None, event names)
py::tuple connectSink(Object& self, py::function dispatch)
{
    auto cpc = queryInterface<IConnectionPointContainer>(self.get());
    if (!cpc) return py::make_tuple(E_NOINTERFACE, py::none(), py::list());
    ComPtr<IConnectionPoint> cp;
    // Only the first connection point is used. A success code other than S_OK, or a null pointer,
    // is turned into CONNECT_E_NOCONNECTION, so Python does not see success without a connection.
    HRESULT hr = cpc->GetConnectionPoint(0, cp.put());
    if (hr != S_OK || !cp) return py::make_tuple(FAILED(hr) ? hr : CONNECT_E_NOCONNECTION, py::none(), py::list());
    Guid source;
    cp->GetConnectionInterface(&source);
    const MemberTable* table = nullptr;
    // A missing table is not an error: the list of names is then empty and events carry no name.
    if (FAILED(cp->GetConnectionTable(&table))) table = nullptr;
    py::list names;
    if (table)
        for (const MemberEntry& e : table->entries) names.append(py::str(e.name));
    // This reference lasts until the function returns. After a successful Advise the connection
    // point keeps its own; after a failed one the sink is destroyed here.
    ComPtr<PySink> sink(new PySink(std::move(dispatch), source, table));
    std::uint32_t cookie = 0;
    hr = cp->Advise(static_cast<IDispatch*>(sink.get()), &cookie);
    if (FAILED(hr)) return py::make_tuple(hr, py::none(), names);
    return py::make_tuple(hr, py::cast(std::make_unique<Connection>(std::move(cp), cookie)), names);
}

py::tuple create(const std::string& name)
{
    // The Qt application is set up first, so that an object that needs Qt while it is being
    // created finds it running.
    ensureQtApplication(false);
    ComPtr<IDispatch> d;
    const HRESULT hr = createInstance(name, IDispatch::iid, d.putVoid());
    if (FAILED(hr)) return py::make_tuple(hr, py::none(), lastModuleError());
    return py::make_tuple(hr, py::cast(Object(std::move(d))), std::string());
}

void pump(int ms)
{
    ensureQtApplication(false);
    // The condition is never true, so events are handled until the time is up. A negative time
    // counts as 0.
    pumpEventsUntil([] { return false; }, ms < 0 ? 0 : ms);
}

// Returns true when the predicate came true and false when the time ran out. An exception from the
// predicate ends the wait and is raised to the caller.
bool waitUntil(py::function predicate, int timeoutMs)
{
    ensureQtApplication(false);
    // Keeps the predicate's exception until the event loop has returned, so that it does not
    // unwind through Qt's code.
    std::unique_ptr<py::error_already_set> failure;
    const bool done = pumpEventsUntil(
        [&] {
            // Once a failure is stored the predicate is not called again, even if the loop asks
            // once more.
            if (failure) return true;
            try {
                // Any Python value will do, judged by its truth: 0, None and an empty list keep
                // the wait going.
                return py::bool_(predicate()).cast<bool>();
            } catch (py::error_already_set& e) {
                failure = std::make_unique<py::error_already_set>(std::move(e));
                return true;
            }
        },
        timeoutMs < 0 ? 0 : timeoutMs);
    if (failure) throw std::move(*failure);
    return done;
}

// Lets Python close the window before the object itself goes away. After close() the methods that
// reach the window through hosted() raise ValueError, while open can still be read.
class Host {
public:
    explicit Host(std::unique_ptr<HostedControl> h) : m_h(std::move(h)) {}
    HostedControl& hosted()
    {
        if (!m_h) throw py::value_error("the host window is closed");
        return *m_h;
    }
    void close() { m_h.reset(); }
    bool open() const { return bool(m_h); }

private:
    std::unique_ptr<HostedControl> m_h;
};

// The window's frame as a height x width x 4 array of RGBA bytes, handed to NumPy without
// a copy: the array owns the bytes grabbed.
py::array_t<std::uint8_t> grabFrame(HostedControl& hosted)
{
    auto bytes = std::make_unique<std::vector<std::uint8_t>>();
    int w = 0, h = 0;
    std::string error;
    if (!hosted.grab(*bytes, w, h, &error)) throw py::value_error(error);
    std::uint8_t* data = bytes->data();
    py::capsule owner(bytes.get(), [](void* p) { delete static_cast<std::vector<std::uint8_t>*>(p); });
    bytes.release();
    return py::array_t<std::uint8_t>({py::ssize_t(h), py::ssize_t(w), py::ssize_t(4)}, data, owner);
}

// host(): (hr, Host or None, error text)
py::tuple host(Object& control, int width, int height)
{
    std::string error;
    HRESULT hr = S_OK;
    auto hosted = HostedControl::host(control.get(), width, height, &error, &hr);
    // A null host with a success code becomes E_FAIL, so a successful hr comes with a Host.
    if (!hosted) return py::make_tuple(FAILED(hr) ? hr : E_FAIL, py::none(), error);
    return py::make_tuple(hr, py::cast(std::make_unique<Host>(std::move(hosted))), std::string());
}

} // namespace

PYBIND11_MODULE(_kymoris, m)
{
    m.doc() = "Native part of the kymoris automation client";
    m.attr("__version__") = KYM_VERSION;

    py::class_<Object>(m, "Object")
        .def("invoke", &invokeMember, py::arg("dispid"), py::arg("flags"), py::arg("args"))
        .def("members", &members)
        .def("id_of_name", &idOfName)
        .def("identity", &identity)
        .def("connect", &connectSink);

    py::class_<OutArg>(m, "Out")
        .def(py::init<>())
        .def(py::init([](py::object v) { return OutArg{std::move(v)}; }))
        .def_readwrite("value", &OutArg::value);

    py::class_<Connection>(m, "Connection")
        .def("disconnect", &Connection::disconnect)
        .def_property_readonly("connected", &Connection::connected);

    py::class_<Host>(m, "Host")
        .def("resize", [](Host& h, int w, int hgt) { h.hosted().resize(w, hgt); })
        .def("size", [](Host& h) { const Size s = h.hosted().size(); return py::make_tuple(s.cx, s.cy); })
        .def("set_title", [](Host& h, const std::string& t) { h.hosted().setTitle(t); })
        .def("grab", [](Host& h) { return grabFrame(h.hosted()); })
        .def("screenshot", [](Host& h, const std::string& path) {
            std::string error;
            const bool ok = h.hosted().screenshot(path, &error);
            return py::make_tuple(ok, error);
        })
        .def("mouse", [](Host& h, int action, int x, int y, int button, int modifiers) {
            return h.hosted().mouse(HostedControl::MouseAction(action), x, y, button, modifiers);
        })
        .def("key", [](Host& h, int x, int y, int key, int modifiers) { return h.hosted().key(x, y, key, modifiers); })
        .def("drop_text", [](Host& h, int x, int y, const std::string& text, int modifiers) {
            return h.hosted().dropText(x, y, text, modifiers);
        })
        .def("save_state", [](Host& h, bool clearDirty) {
            std::vector<std::uint8_t> bytes;
            const HRESULT hr = h.hosted().saveState(&bytes, clearDirty);
            return py::make_tuple(hr, py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        })
        .def("load_state", [](Host& h, const py::bytes& state) {
            const std::string_view v = state;
            return h.hosted().loadState(
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(v.data()), v.size()));
        })
        .def("close", &Host::close)
        .def_property_readonly("open", &Host::open);

    m.def("create", &create);
    m.def("hresult_text", [](std::int64_t hr) { return hresultText(HRESULT(std::uint32_t(hr))); });
    m.def("pump", &pump);
    m.def("wait_until", &waitUntil);
    m.def("host", &host);
    m.def("set_dispatch_wrapper", [](py::object wrap) { g_wrapDispatch = std::move(wrap); });
    m.def("registry_path", &registryPath);
    // The deliverable modules found in `folders` that the registry lacks register
    // themselves, as on the first start of kymoris; one line per module registered or not.
    m.def("register_missing_modules", [](const std::vector<std::string>& folders) {
        return registerMissingModules(folders);
    });

    m.attr("DISPATCH_METHOD") = DISPATCH_METHOD;
    m.attr("DISPATCH_PROPERTYGET") = DISPATCH_PROPERTYGET;
    m.attr("DISPATCH_PROPERTYPUT") = DISPATCH_PROPERTYPUT;
    m.attr("DISPATCH_PROPERTYPUTREF") = DISPATCH_PROPERTYPUTREF;
    m.attr("DISP_E_MEMBERNOTFOUND") = std::int64_t(DISP_E_MEMBERNOTFOUND);
    m.attr("DISP_E_UNKNOWNNAME") = std::int64_t(DISP_E_UNKNOWNNAME);
    m.attr("DISP_E_BADPARAMCOUNT") = std::int64_t(DISP_E_BADPARAMCOUNT);

    // Dispatch wrappers held by the module must go before the interpreter does.
    py::module_::import("atexit").attr("register")(py::cpp_function([] { g_wrapDispatch = py::none(); }));
}
