// Late-bound calls through IDispatch, both ways: what the client side puts on
// the wire (flags, reversed arguments, typed references, the put's named
// argument), what a served object sees and writes back, and how errors
// travel (EXCEPINFO, failing statuses, missing members, Nothing).
#include <gtest/gtest.h>

#include "doubles.h"
#include "tests/support/test_helpers.h"

namespace ostrel::comtest {
namespace {

using com::variantOf;

using ostrel::testing::errorOf;

TEST(ComClient, CallPutsArgumentsReversedWithTypedReferences) {
  // The double sits on the stack and its Release frees nothing, so it is declared before the
  // Object that refers to it and outlives it.
  WireDispatch wire;
  Object o = Object::share(&wire);
  Value text = Value::text(u"t"), i4 = Value::i4(4), date = Value::date(2.5), empty;
  Value object = Value::object(o), null = Value::null();
  // The lower-case name still resolves, because the double compares names without case and answers
  // DISPID 7.
  o.call(u"m", {Arg::byVal(Value::i2(1)), Arg::byRef(text), Arg::byRef(i4), Arg::byRef(date),
                Arg::byRef(object), Arg::byRef(empty), Arg::byRef(null)});
  ASSERT_EQ(wire.calls.size(), 1u);
  const WireCall& call = wire.calls[0];
  EXPECT_EQ(call.id, 7);
  // A late-bound call cannot know whether the name is a method or a property, so both flags go out
  // together.
  EXPECT_EQ(call.flags, DISPATCH_METHOD | DISPATCH_PROPERTYGET);
  EXPECT_TRUE(call.wantsResult);
  // Read from the end: the first argument, an i2 by value, comes last as VT_I2, and before it
  // stand the text, i4, date and object references. Empty and Null have no typed reference of
  // their own, so the whole VARIANT is lent, which also lets the callee change its type.
  const std::vector<VARTYPE> expected = {VT_BYREF | VT_VARIANT,
                                         VT_BYREF | VT_VARIANT,
                                         VT_BYREF | VT_DISPATCH,
                                         VT_BYREF | VT_DATE,
                                         VT_BYREF | VT_I4,
                                         VT_BYREF | VT_BSTR,
                                         VT_I2};
  EXPECT_EQ(call.types, expected);
  EXPECT_TRUE(call.named.empty());
}

TEST(ComClient, GetAndPutUseTheirFlagsAndThePutNamedArgument) {
  WireDispatch wire;
  Object o = Object::share(&wire);
  o.get(u"M", {Arg::byVal(Value::i4(1))});
  o.put(u"M", Value::text(u"v"));
  o.put(u"M", Value::object(o));  // a plain put, also for an object
  ASSERT_EQ(wire.calls.size(), 3u);
  EXPECT_EQ(wire.calls[0].flags, DISPATCH_PROPERTYGET);
  EXPECT_EQ(wire.calls[0].types, std::vector<VARTYPE>{VT_I4});
  // Call 0 was the get; calls 1 and 2 are the text put and the object put, which must look alike
  // except for the type of the value.
  for (int i : {1, 2}) {
    EXPECT_EQ(wire.calls[i].flags, DISPATCH_PROPERTYPUT);
    EXPECT_EQ(wire.calls[i].named, std::vector<DISPID>{DISPID_PROPERTYPUT});
    EXPECT_FALSE(wire.calls[i].wantsResult);
  }
  EXPECT_EQ(wire.calls[2].types, std::vector<VARTYPE>{VT_DISPATCH});
}

TEST(ComClient, WhatTheCalleeWritesReachesTheCallersValues) {
  WireDispatch wire;
  // Plays a callee that keeps the by-reference ownership rule: it frees the old content before
  // storing the new, and the caller owns whatever is left in the variable.
  wire.answer = [](DISPPARAMS* p, VARIANT* result, EXCEPINFO*) {
    // rgvarg[1] is the text reference, rgvarg[0] the Empty (variant) one.
    SysFreeString(*p->rgvarg[1].pbstrVal);
    *p->rgvarg[1].pbstrVal = SysAllocString(L"written");
    VariantClear(p->rgvarg[0].pvarVal);
    p->rgvarg[0].pvarVal->vt = VT_I4;
    p->rgvarg[0].pvarVal->lVal = 42;
    result->vt = VT_BOOL;
    result->boolVal = VARIANT_TRUE;
    return S_OK;
  };
  Object o = Object::share(&wire);
  Value text = Value::text(u"before"), answer;
  // The text is the first argument and so lands in rgvarg[1]. The Empty variable comes back as an
  // i4, which only a lent VARIANT allows.
  const Value result = o.call(u"M", {Arg::byRef(text), Arg::byRef(answer)});
  EXPECT_EQ(text.asText(), u"written");
  EXPECT_EQ(answer.asI4(), 42);
  EXPECT_TRUE(result.asBool());
}

// Has the signature of pfnDeferredFillIn, so one function serves both the immediate and the
// deferred case. It leaves wCode and scode alone, so the number chosen by the case survives, and
// the strings it allocates pass to the receiver of the EXCEPINFO.
HRESULT STDMETHODCALLTYPE fillExcepInfo(EXCEPINFO* e) {
  e->bstrSource = SysAllocString(L"Host.Src");
  e->bstrDescription = SysAllocString(L"it failed");
  e->bstrHelpFile = SysAllocString(L"help.chm");
  e->dwHelpContext = 77;
  return S_OK;
}

TEST(ComClient, ExcepInfoBecomesTheError) {
  struct Case {
    const char* name;
    WORD wCode;
    SCODE scode;
    bool deferred;
    std::int32_t number;
  };
  // 0x800A0000 + 1234 carries its number in the low word and yields 1234. 0xFFFFFFFF is outside
  // that range and is taken whole as -1. With scode 0, the number comes from wCode, here 1001.
  const Case cases[] = {
      {"scode from a number", 0, static_cast<SCODE>(0x800A0000 + 1234), false, 1234},
      {"negative number", 0, static_cast<SCODE>(0xFFFFFFFF), false, -1},
      {"wCode wins", 1001, 0, false, 1001},
      {"deferred fill-in", 0, static_cast<SCODE>(0x800A0000 + 94), true, 94},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WireDispatch wire;
    wire.answer = [&](DISPPARAMS*, VARIANT*, EXCEPINFO* info) {
      info->wCode = c.wCode;
      info->scode = c.scode;
      // In the deferred case the strings are still missing when Invoke returns. The checks below
      // can pass only if the client calls the function before it reads them.
      if (c.deferred) {
        info->pfnDeferredFillIn = fillExcepInfo;
      } else {
        fillExcepInfo(info);
      }
      return DISP_E_EXCEPTION;
    };
    Object o = Object::share(&wire);
    // The current source is set to another name on purpose: the source that the EXCEPINFO brings
    // must win over it.
    ErrorSource source(u"Ostrel");
    const ErrorState e = errorOf([&] { o.call(u"M"); });
    EXPECT_EQ(e.number, c.number);
    EXPECT_EQ(e.source, u"Host.Src");
    EXPECT_EQ(e.description, u"it failed");
    EXPECT_EQ(e.helpFile, u"help.chm");
    EXPECT_EQ(e.helpContext, 77);
  }
}

TEST(ComClient, FailingStatusesBecomeTheirNumbers) {
  // A status outside the standard numbers keeps the system's text for it,
  // or the runtime's "Automation error": never an empty description.
  struct Case {
    // An empty description marks a case whose text belongs to the system and is checked loosely
    // below.
    HRESULT hr;
    std::int32_t number;
    std::u16string description;
  };
  // 0x800A0005 gives back its low word, 5. E_FAIL and 0x8004FE21 map to no standard number, so the
  // whole status is kept as a signed number; they differ in that the system has a text for the
  // first, while the second falls back to "Automation error".
  const Case cases[] = {
      {DISP_E_TYPEMISMATCH, 13, standardDescription(13)},
      {DISP_E_OVERFLOW, 6, standardDescription(6)},
      {DISP_E_BADPARAMCOUNT, 450, standardDescription(450)},
      {DISP_E_PARAMNOTOPTIONAL, 449, standardDescription(449)},
      {E_OUTOFMEMORY, 7, standardDescription(7)},
      {E_INVALIDARG, 5, standardDescription(5)},
      {DISP_E_DIVBYZERO, 11, u"Division by zero"},
      {DISP_E_BADINDEX, 9, u"Subscript out of range"},
      {DISP_E_ARRAYISLOCKED, 10, u"This array is fixed or temporarily locked"},
      {DISP_E_UNKNOWNNAME, 438, standardDescription(438)},
      {DISP_E_NONAMEDARGS, 446, u"Object doesn't support named arguments"},
      {DISP_E_PARAMNOTFOUND, 448, u"Named argument not found"},
      {DISP_E_MEMBERNOTFOUND, 438, standardDescription(438)},
      {static_cast<HRESULT>(0x800A0005), 5, standardDescription(5)},
      {E_FAIL, static_cast<std::int32_t>(E_FAIL), {}},  // the system's text, whatever it is
      {static_cast<HRESULT>(0x8004FE21), static_cast<std::int32_t>(0x8004FE21),
       u"Automation error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    WireDispatch wire;
    // The EXCEPINFO stays untouched, so the client has nothing but the status to build the error
    // from.
    wire.answer = [hr = c.hr](DISPPARAMS*, VARIANT*, EXCEPINFO*) { return hr; };
    Object o = Object::share(&wire);
    // A bare status names no source, so the error must take the one that is current during the
    // call.
    ErrorSource source(u"Ostrel.clsATP");
    const ErrorState e = errorOf([&] { o.get(u"M"); });
    EXPECT_EQ(e.number, c.number);
    EXPECT_EQ(e.source, u"Ostrel.clsATP");
    // The system's wording depends on its language, so only two things are required: there is a
    // text, and it is not the fallback.
    if (c.description.empty()) {
      EXPECT_FALSE(e.description.empty());
      EXPECT_NE(toUtf8(e.description), "Automation error");
    } else {
      EXPECT_EQ(toUtf8(e.description), toUtf8(c.description));
    }
  }
}

TEST(ComClient, MissingMemberIs438AndNothingIs91) {
  WireDispatch wire;
  Object o = Object::share(&wire);
  ErrorSource source(u"Ostrel");
  // The double rejects the name in GetIDsOfNames, so the error arises before any Invoke and the
  // list of calls stays empty.
  const ErrorState missing = errorOf([&] { o.get(u"NoSuch"); });
  EXPECT_EQ(missing.number, 438);
  EXPECT_EQ(missing.source, u"Ostrel");
  EXPECT_EQ(missing.description, u"Object doesn't support this property or method");
  EXPECT_TRUE(wire.calls.empty());
  // An Object without a handle must be caught before anything is called through it, for a call and
  // for a put alike.
  EXPECT_EQ(errorOf([&] { Object().call(u"M"); }).number, 91);
  EXPECT_EQ(errorOf([&] { Object().put(u"M", Value()); }).number, 91);
  // One reference is the double's starting count and one is held by o, so the failed calls kept
  // none.
  EXPECT_EQ(wire.refs, 2);
}

// --- The served side --------------------------------------------------------

TEST(ComServer, ServedObjectSeesCallsAndWritesBackReferences) {
  std::atomic<int> live{0};
  LambdaObject* inside = nullptr;
  auto object = std::make_unique<LambdaObject>(&live);
  std::vector<Param> seen;
  unsigned seenKind = 0;
  object->on(u"Swap", [&](unsigned kind, std::span<Param> args) {
    seen.assign(args.begin(), args.end());
    seenKind = kind;
    args[0].value = Value::text(u"out");
    args[1].value = Value::i4(9);
    return Value::i2(3);
  });
  Object o = serveLambda(std::move(object), &inside);
  EXPECT_EQ(served(o), inside);
  Value a = Value::text(u"in"), b;
  const Value r = o.call(u"swap", {Arg::byRef(a), Arg::byRef(b), Arg::byVal(Value::r8(1.5))});
  EXPECT_EQ(r.asI2(), 3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[0].byRef);
  EXPECT_EQ(seen[0].value.asText(), u"in");
  EXPECT_TRUE(seen[1].byRef);
  EXPECT_TRUE(seen[1].value.isEmpty());
  EXPECT_FALSE(seen[2].byRef);
  EXPECT_EQ(seen[2].value.asR8(), 1.5);
  EXPECT_EQ(seenKind, static_cast<unsigned>(Method | Get));
  EXPECT_EQ(inside->lastName, u"swap");  // as the caller spelled it
  EXPECT_EQ(a.asText(), u"out");
  EXPECT_EQ(b.asI4(), 9);
  EXPECT_EQ(live, 1);
  seen.clear();
  o.reset();
  EXPECT_EQ(live, 0);
}

TEST(ComServer, RawInvokeWithTypedReferenceConvertsTheWriteBack) {
  auto object = std::make_unique<LambdaObject>();
  object->on(u"Set", [](unsigned, std::span<Param> args) {
    args[0].value = Value::i4(12);       // into a caller's BSTR variable
    args[1].value = Value::text(u"34");  // into a caller's long variable
    return Value();
  });
  Object o = serve(std::move(object));
  auto* dispatch = static_cast<IDispatch*>(o.handle());
  // Registered as "Set" and asked for as "SET": the served side's lookup ignores case too.
  LPOLESTR name = const_cast<LPOLESTR>(L"SET");
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  BSTR text = SysAllocString(L"x");
  LONG number = 0;
  VARIANTARG args[2];
  // A raw caller fills the array backwards, so the text variable at index 1 reaches the lambda as
  // args[0].
  args[1].vt = VT_BYREF | VT_BSTR;  // first argument
  args[1].pbstrVal = &text;
  args[0].vt = VT_BYREF | VT_I4;
  args[0].plVal = &number;
  DISPPARAMS params{args, nullptr, 2, 0};
  EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
            S_OK);
  // Each value is converted to the type of the caller's variable: the i4 12 arrives as the string
  // "12", and the text "34" as the long 34.
  EXPECT_STREQ(text, L"12");
  EXPECT_EQ(number, 34);
  // The write-back replaced the string that was allocated above, so it is the new one that is
  // freed here through the variable.
  SysFreeString(text);
}

TEST(ComServer, DispidsAreStableAndTheDefaultMemberIsDispidValue) {
  auto object = std::make_unique<LambdaObject>();
  object->on(u"", [](unsigned, std::span<Param>) { return Value::text(u"default"); });
  object->on(u"A", [](unsigned, std::span<Param>) { return Value(); });
  object->on(u"B", [](unsigned, std::span<Param>) { return Value(); });
  Object o = serve(std::move(object));
  auto* dispatch = static_cast<IDispatch*>(o.handle());
  // The id starts at 12345, so that an untouched output is noticed: -99 means the name was refused
  // and the id set to DISPID_UNKNOWN, -98 means any other failure.
  auto idOf = [&](const wchar_t* n) {
    LPOLESTR name = const_cast<LPOLESTR>(n);
    DISPID id = 12345;
    const HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
    return hr == S_OK ? id : (hr == DISP_E_UNKNOWNNAME && id == DISPID_UNKNOWN ? -99 : -98);
  };
  const DISPID a = idOf(L"A");
  EXPECT_NE(a, idOf(L"B"));
  // Asking again, in either case, must give the same id, since callers may cache it.
  EXPECT_EQ(idOf(L"a"), a);
  EXPECT_EQ(idOf(L"A"), a);
  EXPECT_EQ(idOf(L""), DISPID_VALUE);
  EXPECT_EQ(idOf(L"C"), -99);
  // The default member answers the platform's own default-value read.
  EXPECT_EQ(toText(Value::object(o)), u"default");
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // 4242 was not handed out for any name, so Invoke has to refuse it instead of picking a member.
  EXPECT_EQ(dispatch->Invoke(4242, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
}

TEST(ComServer, PutCarriesTheValueLast) {
  std::vector<Param> seen;
  unsigned seenKind = 0;
  auto object = std::make_unique<LambdaObject>();
  object->on(u"P", [&](unsigned kind, std::span<Param> args) {
    seen.assign(args.begin(), args.end());
    seenKind = kind;
    return Value();
  });
  Object o = serve(std::move(object));
  o.put(u"P", Value::text(u"v"));
  // Without an index, the value is the only parameter.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].value.asText(), u"v");
  EXPECT_EQ(seenKind, static_cast<unsigned>(Put));

  // An indexed put: the index first, then the value.
  auto* dispatch = static_cast<IDispatch*>(o.handle());
  LPOLESTR name = const_cast<LPOLESTR>(L"P");
  DISPID id = 0;
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  // Named arguments stand first in rgvarg, so the value is at index 0 and the index behind it. The
  // served side must turn this into index 1, then value 5.
  VARIANTARG args[2];
  args[0].vt = VT_I4;  // the named value
  args[0].lVal = 5;
  args[1].vt = VT_I2;  // the index
  args[1].iVal = 1;
  // DISPID_PROPERTYPUT names the value for a put by reference as well; only the flag passed to
  // Invoke tells the two apart, and it arrives as PutRef.
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{args, &putId, 2, 1};
  EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUTREF, &params, nullptr, nullptr,
                             nullptr),
            S_OK);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].value.asI2(), 1);
  EXPECT_EQ(seen[1].value.asI4(), 5);
  EXPECT_EQ(seenKind, static_cast<unsigned>(PutRef));
}

TEST(ComServer, ErrorsLeaveAsExcepInfoAndComeBackWhole) {
  auto object = std::make_unique<LambdaObject>();
  ErrorState raised{-1, u"Ostrel.clsATP", u"report failed", u"x.hlp", 5};
  object->on(u"Fail", [&](unsigned, std::span<Param> args) -> Value {
    args[0].value = Value::text(u"partly written");
    raise(raised);
  });
  object->on(u"Throw", [](unsigned, std::span<Param>) -> Value {
    throw std::runtime_error("plain C++ failure");
  });
  Object o = serve(std::move(object));

  // Through Object: the same five fields, and the reference written back.
  Value ref = Value::text(u"in");
  EXPECT_EQ(errorOf([&] { o.call(u"Fail", {Arg::byRef(ref)}); }), raised);
  EXPECT_EQ(ref.asText(), u"partly written");

  // On the wire: DISP_E_EXCEPTION with the status of the number.
  auto* dispatch = static_cast<IDispatch*>(o.handle());
  LPOLESTR name = const_cast<LPOLESTR>(L"Fail");
  DISPID id = 0;
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  VARIANTARG arg;
  arg.vt = VT_I4;
  arg.lVal = 0;
  DISPPARAMS params{&arg, nullptr, 1, 0};
  EXCEPINFO info{};
  EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &info, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(static_cast<std::uint32_t>(info.scode), 0xFFFFFFFFu);
  EXPECT_STREQ(info.bstrSource, L"Ostrel.clsATP");
  EXPECT_STREQ(info.bstrDescription, L"report failed");
  EXPECT_EQ(info.dwHelpContext, 5u);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);

  // Any other exception is caught at the boundary too, as an unexpected
  // failure that does not pass on what it says of itself.
  const ErrorState other = errorOf([&] { o.call(u"Throw"); });
  EXPECT_EQ(other.description, kUnexpectedDescription);
  EXPECT_EQ(other.number, errc::Unexpected);
}

TEST(ComServer, ServedAnswersOnlyForThisModulesObjects) {
  WireDispatch wire;
  // The double is a working IDispatch that serve did not make, so there is no server object to
  // find behind it.
  EXPECT_EQ(served(Object::share(&wire)), nullptr);
  EXPECT_EQ(served(Object()), nullptr);
}

}  // namespace
}  // namespace ostrel::comtest
