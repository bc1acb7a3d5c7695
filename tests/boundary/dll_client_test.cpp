// A C++ client of the real Ostrel.dll under Wine: it registers the DLL,
// creates "Ostrel.clsATP" through COM, calls it through the interface's own
// slots and through IDispatch, reads the embedded type library and the
// version resource back, and checks how errors, arguments and lifetimes
// reach a client. The host components the DLL creates are recording fakes
// registered in this process.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
// clang-format on

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "Ostrel_h.h"
#include "automation/com/handles.h"
#include "automation/foundation.h"
#include "component/com/dispatch_args.h"
#include "component/contract.h"
#include "host/foundation.h"
#include "tests/boundary/show_host.h"
#include "tests/support/recording_host.h"
#include "tests/support/variants.h"

namespace ostrel {
namespace {

using automation::ErrorState;
using automation::Param;
using automation::Value;
using testing::BoundaryShowHost;
using testing::hostError;
using testing::RecordingHost;

// The ProgID under which the tests register their fake environment. The DLL creates this object to
// answer GetLocalCnn and reads its LocalCnn property, so a test steers the call by what it puts
// there, or by registering nothing.
constexpr char16_t kEnvironment[] = u"VornHost.Environment";
// The tests pass these DISPIDs to Invoke directly, without asking GetIDsOfNames first. The type
// library and lookup tests compare them with what the DLL reports, so changing an ID in the
// interface definition means changing it here too.
constexpr DISPID kShow = 0x60030000;
constexpr DISPID kGetLocalCnn = 0x60030001;

// Keeps this program's path up to and including the last backslash and appends the file name:
// C:\t\client.exe with Ostrel.dll gives C:\t\Ostrel.dll. The full path ties the run to the DLL
// beside the test, whatever the working directory or the search path holds.
std::wstring besideThisProgram(const wchar_t* file) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self);
  return path.substr(0, path.find_last_of(L'\\') + 1) + file;
}

std::wstring dllPath() { return besideThisProgram(L"Ostrel.dll"); }

// wchar_t is 16 bits wide on Windows, so the text can be read as char16_t unit by unit. It ends at
// the first NUL and a null pointer gives an empty text; BSTRs go through fromBstr instead, which
// keeps embedded NULs.
std::u16string text16(const wchar_t* text) {
  return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}
// Takes the length from SysStringLen and not from a terminator, so a text such as a NUL b keeps
// its three units. A null BSTR is a valid empty string in COM. The BSTR is copied and stays the
// caller's to free.
std::u16string fromBstr(BSTR text) {
  return text ? std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text))
              : std::u16string();
}

// The DLL registered for the whole run, as regsvr32 would; its module handle
// is the one COM loads, so its exports can be asked directly.
class DllEnvironment : public ::testing::Environment {
 public:
  // Holds a LoadLibrary reference from SetUp to TearDown, so the entry points that the tests take
  // with GetProcAddress stay valid even after COM has dropped its own use of the DLL.
  static inline HMODULE module = nullptr;

  // COM is initialized before the DLL is loaded and registered, on the thread that then runs the
  // tests. A fatal failure here means that nothing below could create the class.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    module = LoadLibraryW(dllPath().c_str());
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(call("DllRegisterServer"), S_OK);
  }
  // Undoes SetUp in reverse. Unregistering needs the module still mapped, COM then gets the chance
  // to let go of its own load of the DLL, our reference goes next, and COM itself closes last.
  void TearDown() override {
    EXPECT_EQ(call("DllUnregisterServer"), S_OK);
    CoFreeUnusedLibraries();
    FreeLibrary(module);
    CoUninitialize();
  }
  // Calls an export that takes no arguments and returns an HRESULT. A name that the DLL does not
  // export gives E_NOTIMPL, so a missing export shows up as a failed comparison and not as a call
  // through a null pointer.
  static HRESULT call(const char* name) {
    auto entry = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(module, name)));
    return entry ? entry() : E_NOTIMPL;
  }
};

// Added during static initialization, which puts it in place before the tests are started.
// GoogleTest takes ownership of the environment and deletes it, so nothing here may.
const auto* const dllEnvironment = ::testing::AddGlobalTestEnvironment(new DllEnvironment);

// Counted references and owned BSTRs: the COM backend's handles.
template <class T>
using Ref = automation::com::ComPtr<T>;
using automation::com::Bstr;

// Goes from the ProgID to the CLSID through the registry, so it also proves the registration. It
// fills a parameter because the fatal assertions work only in functions returning void; callers
// wrap it in ASSERT_NO_FATAL_FAILURE to stop when it fails.
void create(Ref<_clsATP>& atp) {
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(L"Ostrel.clsATP", &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_clsATP));
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__clsATP, atp.putVoid()),
            S_OK);
}

// The thread's error information as the slot left it.
ErrorState errorInfo(GUID* guid = nullptr) {
  // GetErrorInfo hands over the thread's error object and clears it, so one failure can be read
  // once. Tests clear the slot with SetErrorInfo before the call under test, to keep an older
  // error from passing for the new one.
  Ref<IErrorInfo> info;
  ErrorState state;
  if (GetErrorInfo(0, info.put()) != S_OK || !info) {
    ADD_FAILURE() << "no error information";
    return state;
  }
  if (guid) info->GetGUID(guid);
  // IErrorInfo carries no error number, hence the 0. Callers set the number afterwards from the
  // HRESULT that the call returned, and only then compare the whole state.
  return automation::com::errorStateFrom(info.get(), 0);
}

// Takes over the three BSTRs of an EXCEPINFO: their texts are copied first, then the strings are
// freed. The number comes from scode alone.
ErrorState fromExcepInfo(EXCEPINFO& info) {
  ErrorState state{automation::numberFromStatus(info.scode), fromBstr(info.bstrSource),
                   fromBstr(info.bstrDescription), fromBstr(info.bstrHelpFile),
                   static_cast<std::int32_t>(info.dwHelpContext)};
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  // Clears the freed pointers, so that using the same structure again cannot free them a second
  // time.
  info = EXCEPINFO{};
  return state;
}

// What a client should see when the failure arises in the automation layer and not in a host
// object: the ProgID as source, the standard text for the number, and no help file or context.
// Errors raised by a host keep their own source and text instead.
ErrorState platformError(std::int32_t number) {
  return {number, u"Ostrel.clsATP", automation::standardDescription(number), {}, 0};
}

// ---------------------------------------------------------------------------
// The type library, read back from the DLL's own resource.

class TypeLibrary : public ::testing::Test {
 protected:
  // REGKIND_NONE loads the library from the DLL's resource without writing it to the registry, so
  // these tests read the file itself and leave the registration made by the environment alone.
  void SetUp() override {
    ASSERT_EQ(LoadTypeLibEx(dllPath().c_str(), REGKIND_NONE, lib_.put()), S_OK);
  }
  Ref<ITypeLib> lib_;
};

// Checks one member, or the type itself when given MEMBERID_NIL. The context starts at 7 so that a
// zero afterwards can only have been written by the call. The member's name is printed with a
// failure, since one test runs this for several members.
void expectNoDocumentation(ITypeInfo* info, MEMBERID member) {
  Bstr name, doc, helpFile;
  DWORD context = 7;
  ASSERT_EQ(info->GetDocumentation(member, name.put(), doc.put(), &context, helpFile.put()), S_OK);
  EXPECT_EQ(doc.text(), u"") << automation::toUtf8(name.text());
  EXPECT_EQ(helpFile.text(), u"") << automation::toUtf8(name.text());
  EXPECT_EQ(context, 0u) << automation::toUtf8(name.text());
}

// GetNames returns the member's own name first and its parameters' names after it. The array has
// room for eight, and the longest list expected here is Show's five. Each BSTR belongs to the
// caller, so it is copied and then freed.
std::vector<std::u16string> namesOf(ITypeInfo* info, MEMBERID member) {
  BSTR names[8] = {};
  UINT count = 0;
  EXPECT_EQ(info->GetNames(member, names, 8, &count), S_OK);
  std::vector<std::u16string> out;
  for (UINT i = 0; i < count; ++i) {
    out.push_back(fromBstr(names[i]));
    SysFreeString(names[i]);
  }
  return out;
}

TEST_F(TypeLibrary, IsOstrel10LanguageNeutralWithTwoTypesAndNoHelp) {
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, LIBID_Ostrel));
  EXPECT_EQ(attr->lcid, 0u);
  // The library is marked for the bitness it was built for: 8-byte pointers expect SYS_WIN64,
  // 4-byte pointers SYS_WIN32.
  EXPECT_EQ(attr->syskind, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  EXPECT_EQ(attr->wLibFlags & (LIBFLAG_FRESTRICTED | LIBFLAG_FCONTROL | LIBFLAG_FHIDDEN), 0);
  lib_->ReleaseTLibAttr(attr);

  Bstr name, doc, helpFile;
  DWORD context = 7;
  // Index -1 asks for the documentation of the library itself; 0 and up, used in the loop below,
  // mean its types.
  ASSERT_EQ(lib_->GetDocumentation(-1, name.put(), doc.put(), &context, helpFile.put()), S_OK);
  EXPECT_EQ(name.text(), u"Ostrel");
  EXPECT_EQ(doc.text(), u"");
  EXPECT_EQ(helpFile.text(), u"");
  EXPECT_EQ(context, 0u);

  // Fatal, because the loop below reads exactly two types. Their order is compared too: the
  // interface comes first, then the class.
  ASSERT_EQ(lib_->GetTypeInfoCount(), 2u);
  std::vector<std::u16string> types;
  for (UINT i = 0; i < 2; ++i) {
    Bstr typeName;
    lib_->GetDocumentation(static_cast<INT>(i), typeName.put(), nullptr, nullptr, nullptr);
    types.push_back(typeName.text());
    Ref<ITypeInfo> info;
    ASSERT_EQ(lib_->GetTypeInfo(i, info.put()), S_OK);
    expectNoDocumentation(info.get(), MEMBERID_NIL);
  }
  EXPECT_EQ(types, (std::vector<std::u16string>{u"_clsATP", u"clsATP"}));
}

TEST_F(TypeLibrary, InterfaceIsDualHiddenNonextensibleAutomationWithTwoMethods) {
  Ref<ITypeInfo> dispatch;
  ASSERT_EQ(lib_->GetTypeInfoOfGuid(IID__clsATP, dispatch.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(dispatch->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  // The dispatch view of a dual interface; "automation-compatible" belongs
  // to its interface view (below).
  EXPECT_EQ(attr->wTypeFlags,
            TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDISPATCHABLE);
  dispatch->ReleaseTypeAttr(attr);

  // The interface view: two methods after IDispatch's, in slot order.
  HREFTYPE ref = 0;
  // For a dual interface the implemented type with index -1 is its other half: from the dispatch
  // view this leads to the vtable view, where the real slots and HRESULT signatures are described.
  ASSERT_EQ(dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
  Ref<ITypeInfo> iface;
  ASSERT_EQ(dispatch->GetRefTypeInfo(ref, iface.put()), S_OK);
  ASSERT_EQ(iface->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_INTERFACE);
  EXPECT_TRUE(IsEqualGUID(attr->guid, IID__clsATP));
  EXPECT_EQ(attr->wTypeFlags, TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE |
                                  TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
  // Counts the methods declared by the interface itself. The inherited ones belong to the single
  // base type, which is checked to be IDispatch just below.
  EXPECT_EQ(attr->cFuncs, 2);
  EXPECT_EQ(attr->cVars, 0);
  EXPECT_EQ(attr->cImplTypes, 1);
  iface->ReleaseTypeAttr(attr);
  Ref<ITypeInfo> base;
  ASSERT_EQ(iface->GetRefTypeOfImplType(0, &ref), S_OK);
  ASSERT_EQ(iface->GetRefTypeInfo(ref, base.put()), S_OK);
  ASSERT_EQ(base->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, IID_IDispatch));
  base->ReleaseTypeAttr(attr);

  FUNCDESC* show = nullptr;
  ASSERT_EQ(iface->GetFuncDesc(0, &show), S_OK);
  EXPECT_EQ(show->memid, kShow);
  EXPECT_EQ(show->funckind, FUNC_PUREVIRTUAL);
  EXPECT_EQ(show->invkind, INVOKE_FUNC);
  EXPECT_EQ(show->callconv, CC_STDCALL);
  // Offset of the slot in the vtable: three slots of IUnknown and four of IDispatch come before
  // it, so Show is slot 7, at byte 56 with 8-byte pointers and byte 28 with 4-byte ones. A moved
  // slot would break clients already compiled against the interface.
  EXPECT_EQ(show->oVft, 7 * static_cast<int>(sizeof(void*)));
  EXPECT_EQ(show->elemdescFunc.tdesc.vt, VT_HRESULT);
  ASSERT_EQ(show->cParams, 4);
  EXPECT_EQ(show->lprgelemdescParam[0].tdesc.vt, VT_I4);
  EXPECT_EQ(show->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FIN);
  EXPECT_EQ(show->lprgelemdescParam[1].tdesc.vt, VT_DATE);
  // The date may be omitted but has no recorded default, unlike the BOM parameter after it. What
  // an omitted date becomes is therefore decided by the DLL, and the Show tests below pin it to
  // 0.0.
  EXPECT_EQ(show->lprgelemdescParam[1].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOPT);
  EXPECT_EQ(show->lprgelemdescParam[2].tdesc.vt, VT_I4);
  // Fatal on purpose: pparamdescex is valid only when PARAMFLAG_FHASDEFAULT is set, so the default
  // must not be read without it.
  ASSERT_EQ(show->lprgelemdescParam[2].paramdesc.wParamFlags,
            PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT);
  const PARAMDESCEX* defaultValue = show->lprgelemdescParam[2].paramdesc.pparamdescex;
  ASSERT_NE(defaultValue, nullptr);
  EXPECT_EQ(V_VT(&defaultValue->varDefaultValue), VT_I4);
  EXPECT_EQ(V_I4(&defaultValue->varDefaultValue), 0);
  // In this view the result is a fourth parameter, a pointer marked as the return value, because
  // the function's own return is the HRESULT. The dispatch view shows the same method with three
  // parameters and a Boolean result.
  EXPECT_EQ(show->lprgelemdescParam[3].tdesc.vt, VT_PTR);
  EXPECT_EQ(show->lprgelemdescParam[3].tdesc.lptdesc->vt, VT_BOOL);
  EXPECT_EQ(show->lprgelemdescParam[3].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  EXPECT_EQ(show->wFuncFlags, 0);
  iface->ReleaseFuncDesc(show);

  FUNCDESC* cnn = nullptr;
  ASSERT_EQ(iface->GetFuncDesc(1, &cnn), S_OK);
  EXPECT_EQ(cnn->memid, kGetLocalCnn);
  EXPECT_EQ(cnn->invkind, INVOKE_FUNC);
  // The slot right after Show: 8 times the pointer size, byte 64 or byte 32.
  EXPECT_EQ(cnn->oVft, 8 * static_cast<int>(sizeof(void*)));
  ASSERT_EQ(cnn->cParams, 1);
  EXPECT_EQ(cnn->lprgelemdescParam[0].tdesc.vt, VT_PTR);
  EXPECT_EQ(cnn->lprgelemdescParam[0].tdesc.lptdesc->vt, VT_BSTR);
  EXPECT_EQ(cnn->lprgelemdescParam[0].paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  EXPECT_EQ(cnn->wFuncFlags, 0);
  iface->ReleaseFuncDesc(cnn);

  EXPECT_EQ(namesOf(iface.get(), kShow), (std::vector<std::u16string>{u"Show", u"aItemID", u"aDate",
                                                                      u"lBomInterID", u"pResult"}));
  EXPECT_EQ(namesOf(iface.get(), kGetLocalCnn),
            (std::vector<std::u16string>{u"GetLocalCnn", u"pResult"}));
  expectNoDocumentation(iface.get(), kShow);
  expectNoDocumentation(iface.get(), kGetLocalCnn);
}

// Each function description of a type, in order.
template <class Visit>
void forEachFunction(ITypeInfo* info, Visit&& visit) {
  // Passes each FUNCDESC to the visitor by reference and releases it straight afterwards, so a
  // visitor must copy what it wants to keep. A fatal assertion inside a visitor leaves only that
  // visit; the loop goes on to the next function.
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  // Copied out before the attributes are released, since the structure is gone after that.
  const WORD count = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < count; ++i) {
    FUNCDESC* f = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
    visit(*f);
    info->ReleaseFuncDesc(f);
  }
}

TEST_F(TypeLibrary, DispatchViewShowsTheResultsAndNoOtherMembers) {
  Ref<ITypeInfo> dispatch;
  ASSERT_EQ(lib_->GetTypeInfoOfGuid(IID__clsATP, dispatch.put()), S_OK);
  std::vector<MEMBERID> own;
  // Here the return-value parameter has become the function's result, so each count is one lower
  // than in the interface view: 3 instead of 4 for Show, 0 instead of 1 for GetLocalCnn.
  forEachFunction(dispatch.get(), [&](const FUNCDESC& f) {
    if (f.memid == kShow) {
      EXPECT_EQ(f.funckind, FUNC_DISPATCH);
      EXPECT_EQ(f.elemdescFunc.tdesc.vt, VT_BOOL);
      EXPECT_EQ(f.cParams, 3);
    } else if (f.memid == kGetLocalCnn) {
      EXPECT_EQ(f.elemdescFunc.tdesc.vt, VT_BSTR);
      EXPECT_EQ(f.cParams, 0);
    }
    // IUnknown's and IDispatch's members are restricted; ours are not.
    if (!(f.wFuncFlags & FUNCFLAG_FRESTRICTED)) own.push_back(f.memid);
  });
  // Comparing whole vectors also catches an extra, doubled or reordered member, which the checks
  // inside the visitor would let pass.
  EXPECT_EQ(own, (std::vector<MEMBERID>{kShow, kGetLocalCnn}));
}

// A function of the dispatch view against its row of the member table.
void expectDescribes(ITypeInfo* dispatch, const FUNCDESC& f, const contract::Member& member) {
  // Checks names in both directions, name to DISPID and DISPID to names, then the result and each
  // parameter. The member's name, and the parameter's where there is one, go into the failure
  // text, because one test walks the whole table.
  const std::string name = automation::toUtf8(member.name);
  // GetIDsOfNames takes pointers to non-const text, so the table's name is copied into a writable,
  // terminated string that outlives the call.
  std::u16string text(member.name);
  LPOLESTR names[] = {reinterpret_cast<LPOLESTR>(text.data())};
  MEMBERID id = MEMBERID_NIL;
  EXPECT_EQ(dispatch->GetIDsOfNames(names, 1, &id), S_OK) << name;
  EXPECT_EQ(id, member.dispid) << name;
  // The expected list has no entry for the result: the dispatch view returns it as the function's
  // value and does not name it as a parameter.
  std::vector<std::u16string> expectedNames{std::u16string(member.name)};
  for (const auto& p : member.parameters) expectedNames.emplace_back(p.name);
  EXPECT_EQ(namesOf(dispatch, member.dispid), expectedNames) << name;

  EXPECT_EQ(f.funckind, FUNC_DISPATCH) << name;
  EXPECT_EQ(f.elemdescFunc.tdesc.vt, com::variantType(member.result)) << name;
  ASSERT_EQ(f.cParams, static_cast<SHORT>(member.parameters.size())) << name;
  for (std::size_t k = 0; k < member.parameters.size(); ++k) {
    const contract::Parameter& p = member.parameters[k];
    const ELEMDESC& e = f.lprgelemdescParam[k];
    const std::string where = name + " " + automation::toUtf8(p.name);
    EXPECT_EQ(e.tdesc.vt, com::variantType(p.type)) << where;
    // Optional and having a recorded default are compared separately, because they differ: aDate
    // is optional without a default, lBomInterID is optional with one.
    EXPECT_EQ((e.paramdesc.wParamFlags & PARAMFLAG_FOPT) != 0, p.optional) << where;
    const bool hasDefault = (e.paramdesc.wParamFlags & PARAMFLAG_FHASDEFAULT) != 0;
    EXPECT_EQ(hasDefault, p.recordedDefault) << where;
    if (hasDefault && e.paramdesc.pparamdescex) {
      // The recorded default keeps its parameter's type, while the table holds the omitted value
      // as a number. Converting to VT_R8 makes them comparable: the VT_I4 zero of lBomInterID
      // becomes 0.0.
      automation::com::Variant value;
      ASSERT_EQ(
          VariantChangeType(value.put(), &e.paramdesc.pparamdescex->varDefaultValue, 0, VT_R8),
          S_OK)
          << where;
      EXPECT_EQ(V_R8(value.get()), p.omitted) << where;
    }
  }
}

// The member table that the boundaries and ostrel-host read
// (component/contract.h) says what the embedded type library says: each
// member's name, DISPID, result, and each parameter's name, type, whether it
// may be omitted and its recorded default; and no other member.
TEST_F(TypeLibrary, SaysWhatTheComponentsMemberTableSays) {
  Ref<ITypeInfo> dispatch;
  ASSERT_EQ(lib_->GetTypeInfoOfGuid(IID__clsATP, dispatch.put()), S_OK);
  std::vector<MEMBERID> described;
  forEachFunction(dispatch.get(), [&](const FUNCDESC& f) {
    // IUnknown's and IDispatch's members are restricted; the table has ours.
    if (f.wFuncFlags & FUNCFLAG_FRESTRICTED) return;
    // Recorded before the table is searched, so a member that the table lacks still enters the
    // list and makes the final comparison fail. That comparison also requires the table to keep
    // the type library's order.
    described.push_back(f.memid);
    for (const contract::Member* member : contract::kMembers) {
      if (member->dispid == f.memid) expectDescribes(dispatch.get(), f, *member);
    }
  });
  std::vector<MEMBERID> declared;
  for (const contract::Member* member : contract::kMembers) declared.push_back(member->dispid);
  EXPECT_EQ(described, declared);
}

TEST_F(TypeLibrary, ClassIsCreatableWithTheDefaultInterfaceOnly) {
  Ref<ITypeInfo> cls;
  ASSERT_EQ(lib_->GetTypeInfoOfGuid(CLSID_clsATP, cls.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(cls->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->typekind, TKIND_COCLASS);
  EXPECT_EQ(attr->wTypeFlags, TYPEFLAG_FCANCREATE);  // not an application object
  EXPECT_EQ(attr->cImplTypes, 1);                    // no event interface
  cls->ReleaseTypeAttr(attr);
  INT flags = 0;
  ASSERT_EQ(cls->GetImplTypeFlags(0, &flags), S_OK);
  // The exact value means that the interface is the default one and neither an event source nor
  // restricted.
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
  HREFTYPE ref = 0;
  Ref<ITypeInfo> iface;
  ASSERT_EQ(cls->GetRefTypeOfImplType(0, &ref), S_OK);
  ASSERT_EQ(cls->GetRefTypeInfo(ref, iface.put()), S_OK);
  ASSERT_EQ(iface->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, IID__clsATP));
  iface->ReleaseTypeAttr(attr);
}

// Compares the resource byte for byte with the type library file that the build names, so a DLL
// linked with an older library fails here even if the two describe the same interface.
TEST(Resources, EmbedTheTypeLibraryJustBuilt) {
  HMODULE module = DllEnvironment::module;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), L"TYPELIB");
  ASSERT_NE(found, nullptr);
  // LockResource returns a pointer into the loaded module. There is nothing to free, and the bytes
  // stay valid while the DLL is loaded.
  const auto* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
  // Built with an explicit length, since the data is binary and contains NUL bytes.
  const std::string embedded(data, SizeofResource(module, found));
  std::ifstream file(OSTREL_BUILT_TYPELIB, std::ios::binary);
  ASSERT_TRUE(file) << OSTREL_BUILT_TYPELIB;
  const std::string built((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(embedded, built);
}

TEST(Resources, VersionIs100AndMarksTheDllSelfRegistering) {
  const std::wstring path = dllPath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The path of a single backslash selects the fixed version block. The pointer returned leads
  // into the block vector, which must therefore outlive every use of it.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // The high word is the major and the low word the minor version, so 0x00010000 reads 1.0; the LS
  // half holds the build and revision, both zero.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

  // Looks up one string of the version resource. The key's middle part is its language and code
  // page, US English and Unicode; a resource compiled for another language would put its strings
  // under a different key.
  auto entry = [&](const wchar_t* name) -> std::u16string {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    wchar_t* value = nullptr;
    UINT chars = 0;
    if (!VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &chars)) {
      // Tells an absent entry from an empty one. OLESelfRegister needs the difference: it has to
      // be there, and its text is empty.
      return u"<missing>";
    }
    return value ? text16(value) : std::u16string();
  };
  EXPECT_EQ(entry(L"FileVersion"), u"1.00");
  EXPECT_EQ(entry(L"ProductVersion"), u"1.00");
  EXPECT_EQ(entry(L"ProductName"), u"Ostrel");
  EXPECT_EQ(entry(L"InternalName"), u"Ostrel");
  EXPECT_EQ(entry(L"OLESelfRegister"), u"");
}

// ---------------------------------------------------------------------------
// The class factory, the instance's interfaces and DllCanUnloadNow.

TEST(ClassFactory, MakesIndependentInstancesOfClsATPOnly) {
  Ref<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_clsATP, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             factory.putVoid()),
            S_OK);
  Ref<IUnknown> first, second, aggregated;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, first.putVoid()), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, second.putVoid()), S_OK);
  EXPECT_NE(first.get(), second.get());
  // A non-null outer object asks for aggregation, which this class refuses. The instance made
  // first merely serves as a convenient outer object.
  EXPECT_EQ(factory->CreateInstance(first.get(), IID_IUnknown, aggregated.putVoid()),
            CLASS_E_NOAGGREGATION);
  Ref<IUnknown> other;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, other.putVoid()), E_NOINTERFACE);

  // The export is called directly because COM looks a CLSID up in the registry first: with the
  // interface's ID, which is not registered as a class, the request would fail there and not reach
  // the DLL.
  auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
      reinterpret_cast<void*>(GetProcAddress(DllEnvironment::module, "DllGetClassObject")));
  ASSERT_NE(getClassObject, nullptr);
  // Starts non-null, so the check below proves that a refused request clears the caller's pointer.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClassObject(IID__clsATP, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);
}

TEST(ClassFactory, InstanceAnswersItsInterfacesWithOneIdentity) {
  Ref<_clsATP> atp;
  ASSERT_NO_FATAL_FAILURE(create(atp));
  Ref<IDispatch> dispatch;
  Ref<IUnknown> unknown;
  Ref<ISupportErrorInfo> support;
  ASSERT_EQ(atp->QueryInterface(IID_IDispatch, dispatch.putVoid()), S_OK);
  ASSERT_EQ(atp->QueryInterface(IID_IUnknown, unknown.putVoid()), S_OK);
  ASSERT_EQ(atp->QueryInterface(IID_ISupportErrorInfo, support.putVoid()), S_OK);
  // The dispatch interface is the base of _clsATP and shares its vtable, so both queries give the
  // same address. The comparison goes through void pointers because the static types differ.
  EXPECT_EQ(static_cast<void*>(dispatch.get()), static_cast<void*>(atp.get()));
  Ref<IUnknown> again;
  // COM's identity rule: asking any interface of an object for IUnknown must give the same
  // pointer. ISupportErrorInfo is asked because it is a separate interface, not a base of _clsATP.
  ASSERT_EQ(support->QueryInterface(IID_IUnknown, again.putVoid()), S_OK);
  EXPECT_EQ(again.get(), unknown.get());
  // Rich errors are promised for the component's own interface only. Automation clients query this
  // before they trust the thread's error information.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID__clsATP), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  Ref<IUnknown> none;
  EXPECT_EQ(atp->QueryInterface(IID_IClassFactory, none.putVoid()), E_NOINTERFACE);
}

// Starts by expecting S_OK, so it relies on the earlier tests having released their instances; a
// leaked reference anywhere before it would show here. Instances and server locks each hold the
// DLL.
TEST(ClassFactory, DllCanUnloadNowCountsInstancesAndLocks) {
  EXPECT_EQ(DllEnvironment::call("DllCanUnloadNow"), S_OK);
  Ref<_clsATP> first, second;
  ASSERT_NO_FATAL_FAILURE(create(first));
  ASSERT_NO_FATAL_FAILURE(create(second));
  EXPECT_EQ(DllEnvironment::call("DllCanUnloadNow"), S_FALSE);
  first.reset();
  EXPECT_EQ(DllEnvironment::call("DllCanUnloadNow"), S_FALSE);
  second.reset();
  EXPECT_EQ(DllEnvironment::call("DllCanUnloadNow"), S_OK);

  Ref<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_clsATP, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             factory.putVoid()),
            S_OK);
  EXPECT_EQ(DllEnvironment::call("DllCanUnloadNow"), S_OK);  // a factory reference alone
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(DllEnvironment::call("DllCanUnloadNow"), S_FALSE);
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(DllEnvironment::call("DllCanUnloadNow"), S_OK);
  // An unlock without a lock does not count below zero.
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  // If the extra unlock had taken the count to -1, this lock would bring it back to 0 and the DLL
  // would report that it can be unloaded. With the count held at 0 the lock makes it 1, and the
  // answer is S_FALSE.
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(DllEnvironment::call("DllCanUnloadNow"), S_FALSE);
  ASSERT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(DllEnvironment::call("DllCanUnloadNow"), S_OK);
}

// The environment has registered the DLL already, so this call writes over existing keys. Creating
// an instance afterwards shows that the entries still lead to the class.
TEST(Registration, RegisteringAgainIsHarmless) {
  EXPECT_EQ(DllEnvironment::call("DllRegisterServer"), S_OK);
  Ref<_clsATP> atp;
  ASSERT_NO_FATAL_FAILURE(create(atp));
}

// Looks for the key alone, whatever values it has. The rollback test needs this next to
// classValue: an empty key left behind has no default value and would look like no registration at
// all.
bool classKeyExists(const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(handle);
  return true;
}

// The default value of a key below HKEY_CLASSES_ROOT; "<none>" without one.
std::wstring classValue(const std::wstring& key) {
  wchar_t value[MAX_PATH * 2] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return L"<none>";
  }
  return value;
}

// A registration that fails leaves the registry as it was before it: no
// keys when nothing was registered, the earlier registration (of the real
// DLL) when there was one.
TEST(Registration, AFailingRegistrationLeavesWhatWasThere) {
  // A copy of the DLL without its type library: its registration fails.
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // The copy has a file name of its own, so that Windows loads it as a second module with its own
  // path; under the real name the loaded DLL could be returned instead.
  const std::wstring copy = std::wstring(temp) + L"OstrelNoTypeLib.dll";
  ASSERT_TRUE(CopyFileW(dllPath().c_str(), copy.c_str(), FALSE));
  {
    // Rename the resource type in the copy's resource directory (a counted
    // UTF-16 name), so that the type library is not found in it.
    std::fstream file(std::filesystem::path(copy), std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The name as it stands in the resource directory: a 16-bit length of 7, then seven UTF-16
    // letters, 2 + 14 = 16 bytes. The length is given explicitly because the literal is full of
    // NULs.
    const std::string name("\x07\0T\0Y\0P\0E\0L\0I\0B\0", 16);
    const auto at = bytes.find(name);
    ASSERT_NE(at, std::string::npos);
    // Byte 14 of the match is the low byte of the last letter: two for the length, then six
    // letters of two bytes. Writing X there turns TYPELIB into TYPELIX and leaves the length and
    // every offset in the file as they were.
    file.seekp(static_cast<std::streamoff>(at + 14));
    file.put('X');
    ASSERT_TRUE(file.good());
  }
  // Loaded after the block above has closed the stream, so the changed byte is on disk by then.
  // The checks below confirm that this is a separate module and that its type library can no
  // longer be found.
  HMODULE broken = LoadLibraryW(copy.c_str());
  ASSERT_NE(broken, nullptr);
  ASSERT_NE(broken, DllEnvironment::module);
  ASSERT_EQ(FindResourceW(broken, MAKEINTRESOURCEW(1), L"TYPELIB"), nullptr);
  auto registerServer = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
      reinterpret_cast<void*>(GetProcAddress(broken, "DllRegisterServer")));
  ASSERT_NE(registerServer, nullptr);

  // The three GUID keys that a registration writes: the class, the type library and the interface.
  // They are spelled out as registry paths so that the test looks at the registry itself and not
  // at what the DLL says about it.
  const std::wstring clsid = L"CLSID\\{B67EEA05-8F3C-492F-9DF6-582807D65BBF}";
  const std::wstring typeLib = L"TypeLib\\{EC95D800-8B74-4006-BBFE-F94EE097F41F}";
  const std::wstring iface = L"Interface\\{4CCC4214-F85B-4556-B85E-C5509B09F56B}";
  struct Case {
    const char* name;
    bool registeredBefore;
  };
  // The order matters to the rest of the run: the last case leaves the real DLL registered, which
  // the check after the loop, the later tests and the unregistering in TearDown rely on.
  for (const Case& c :
       {Case{"nothing registered before", false}, Case{"the real DLL registered before", true}}) {
    SCOPED_TRACE(c.name);
    // Brings the registry to the starting state of the case through the real DLL; the copy is used
    // only for the attempt that fails.
    ASSERT_EQ(
        DllEnvironment::call(c.registeredBefore ? "DllRegisterServer" : "DllUnregisterServer"),
        S_OK);
    EXPECT_TRUE(FAILED(registerServer()));
    // With an earlier registration the paths must be the real DLL's. Finding the copy's path
    // instead would mean that the failed attempt had overwritten entries without restoring them.
    const std::wstring server = c.registeredBefore ? dllPath() : L"<none>";
    EXPECT_EQ(classValue(clsid + L"\\InprocServer32"), server);
    // Below a type library's key come its version, its language (0 for neutral) and the platform;
    // the default value there is the path of the file holding the library.
    EXPECT_EQ(classValue(typeLib + L"\\1.0\\0\\" + (sizeof(void*) == 8 ? L"win64" : L"win32")),
              server);
    EXPECT_EQ(classValue(L"Ostrel.clsATP\\CLSID"),
              c.registeredBefore ? L"{B67EEA05-8F3C-492F-9DF6-582807D65BBF}" : L"<none>");
    EXPECT_EQ(classKeyExists(iface), c.registeredBefore);
    EXPECT_EQ(classKeyExists(typeLib), c.registeredBefore);
    EXPECT_EQ(classKeyExists(clsid), c.registeredBefore);
  }
  // A DLL cannot be deleted while it is loaded, so the copy is freed first. From here on
  // registerServer must not be called.
  FreeLibrary(broken);
  DeleteFileW(copy.c_str());

  // The earlier registration still works.
  Ref<_clsATP> atp;
  ASSERT_NO_FATAL_FAILURE(create(atp));
}

// ---------------------------------------------------------------------------
// GetLocalCnn through the slot and through IDispatch.

// The text through the slot, and through Invoke as a method call and as a
// property read.
struct Texts {
  std::u16string slot, method, propertyGet;
};

// Returns a value, so fatal assertions cannot be used here. The null check after create takes
// their place: when creation fails the texts stay empty and the recorded failure speaks for
// itself.
Texts localCnnEveryWay() {
  Texts out;
  Ref<_clsATP> atp;
  create(atp);
  if (!atp) return out;
  Bstr text;
  EXPECT_EQ(atp->GetLocalCnn(text.put()), S_OK);
  out.slot = text.text();
  // Late-bound clients often cannot tell a method without arguments from a property, and send both
  // flags together. GetLocalCnn is declared as a method only, and still has to answer that form.
  for (WORD flags : {WORD{DISPATCH_METHOD}, WORD{DISPATCH_METHOD | DISPATCH_PROPERTYGET}}) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(atp->Invoke(kGetLocalCnn, IID_NULL, LOCALE_USER_DEFAULT, flags, &none, &result,
                          nullptr, nullptr),
              S_OK);
    EXPECT_EQ(V_VT(&result), VT_BSTR);
    (flags == DISPATCH_METHOD ? out.method : out.propertyGet) =
        V_VT(&result) == VT_BSTR ? fromBstr(V_BSTR(&result)) : u"<not text>";
    // Frees the returned BSTR; its text has been copied by then.
    VariantClear(&result);
  }
  return out;
}

struct TextCase {
  const char* label;
  Value localCnn;
  std::u16string expected;
};

// Gives GoogleTest the label to print for a case. Without it a failure would show the raw bytes of
// the structure.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }

class LocalCnnText : public ::testing::TestWithParam<TextCase> {};

// The cases cover text that must pass untouched, such as outer blanks, non-ASCII letters and a NUL
// in the middle, and values that are turned into text on the way: an empty value becomes an empty
// text and the integer 42 becomes "42".
TEST_P(LocalCnnText, ReachesTheClientUnchangedEveryWay) {
  RecordingHost host;
  host.add(kEnvironment).property(u"LocalCnn", GetParam().localCnn);
  const Texts texts = localCnnEveryWay();
  EXPECT_EQ(texts.slot, GetParam().expected);
  EXPECT_EQ(texts.method, GetParam().expected);
  EXPECT_EQ(texts.propertyGet, GetParam().expected);
  // A new environment for each of the three calls, none held after.
  EXPECT_EQ(host.created(kEnvironment), 3);
  // No object made by the fake host is still referenced after the calls, so the DLL has let go of
  // each environment it created.
  EXPECT_EQ(host.live(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Values, LocalCnnText,
    ::testing::Values(TextCase{"plain", Value::text(u"Provider=SQLOLEDB;Data Source=erp"),
                               u"Provider=SQLOLEDB;Data Source=erp"},
                      TextCase{"empty", Value::text(u""), u""},
                      TextCase{"blanks", Value::text(u"  Data Source=x;  "), u"  Data Source=x;  "},
                      TextCase{"nonAscii", Value::text(u"数据源=库存"), u"数据源=库存"},
                      TextCase{"embeddedNul", Value::text(std::u16string(u"a\0b", 3)),
                               std::u16string(u"a\0b", 3)},
                      TextCase{"emptyValue", Value(), u""},
                      TextCase{"integer", Value::i4(42), u"42"}),
    [](const auto& info) { return std::string(info.param.label); });

// One failure as both kinds of caller see it. The arrange field is a plain function pointer, so
// the lambdas in the table cannot capture anything; status is the HRESULT, and expected holds the
// number that this status decodes to.
struct ErrorCase {
  const char* label;
  void (*arrange)(RecordingHost&);
  ErrorState expected;
  HRESULT status;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.label; }

class LocalCnnError : public ::testing::TestWithParam<ErrorCase> {};

// Through the slot a failure has two parts: the returned HRESULT and the error object left on the
// thread. Both are checked, along with the interface ID recorded as the error's origin.
TEST_P(LocalCnnError, ReachesTheSlotCallerAsStatusAndErrorInfo) {
  RecordingHost host;
  GetParam().arrange(host);
  Ref<_clsATP> atp;
  ASSERT_NO_FATAL_FAILURE(create(atp));
  Bstr text;
  // Drops whatever an earlier call left on the thread, so the state read below can only come from
  // this call.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(atp->GetLocalCnn(text.put()), GetParam().status);
  EXPECT_EQ(text.get(), nullptr);  // no partial result
  GUID guid{};
  ErrorState seen = errorInfo(&guid);
  // The error object has no number of its own, so the number is decoded from the status:
  // 0x800A005E gives 0x5E, which is 94.
  seen.number = automation::numberFromStatus(GetParam().status);
  EXPECT_EQ(seen, GetParam().expected);
  EXPECT_TRUE(IsEqualGUID(guid, IID__clsATP));
  EXPECT_EQ(host.live(), 0);
}

TEST_P(LocalCnnError, ReachesTheInvokeCallerAsException) {
  RecordingHost host;
  GetParam().arrange(host);
  Ref<_clsATP> atp;
  ASSERT_NO_FATAL_FAILURE(create(atp));
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO info{};
  // Through Invoke the return value says only that the member raised an error. The member's own
  // status arrives in scode, the texts in the EXCEPINFO, and the result variant stays empty.
  EXPECT_EQ(atp->Invoke(kGetLocalCnn, IID_NULL, LOCALE_USER_DEFAULT,
                        DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result, &info, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(V_VT(&result), VT_EMPTY);
  EXPECT_EQ(info.scode, GetParam().status);
  // EXCEPINFO reports an error either in wCode or in scode, so with scode filled wCode has to be
  // zero.
  EXPECT_EQ(info.wCode, 0);
  EXPECT_EQ(fromExcepInfo(info), GetParam().expected);
  // Without an EXCEPINFO to fill, the call still fails the same way, and the
  // error stays on the thread for GetErrorInfo.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(atp->Invoke(kGetLocalCnn, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none,
                        nullptr, nullptr, nullptr),
            DISP_E_EXCEPTION);
  GUID guid{};
  ErrorState seen = errorInfo(&guid);
  seen.number = automation::numberFromStatus(GetParam().status);
  EXPECT_EQ(seen, GetParam().expected);
  EXPECT_TRUE(IsEqualGUID(guid, IID__clsATP));
  EXPECT_EQ(host.live(), 0);
}

// Statuses are 0x800A0000 plus the number where it fits: 429 is 0x1AD and gives 0x800A01AD, 438
// gives 0x800A01B6 and 1001 gives 0x800A03E9. The first three cases fail in the automation layer
// and have the ProgID as source; the others keep what the host raised.
INSTANTIATE_TEST_SUITE_P(
    Errors, LocalCnnError,
    ::testing::Values(
        ErrorCase{
            "null",
            [](RecordingHost& h) { h.add(kEnvironment).property(u"LocalCnn", Value::null()); },
            platformError(automation::errc::InvalidUseOfNull), static_cast<HRESULT>(0x800A005E)},
        ErrorCase{"notRegistered", [](RecordingHost&) {},
                  platformError(automation::errc::CannotCreateObject),
                  static_cast<HRESULT>(0x800A01AD)},
        ErrorCase{"noLocalCnn", [](RecordingHost& h) { h.add(kEnvironment).property(u"Other"); },
                  platformError(automation::errc::NoSuchMember), static_cast<HRESULT>(0x800A01B6)},
        ErrorCase{"hostErrorWithHelp",
                  [](RecordingHost& h) {
                    // The property is added before its failure is set up, so the member exists and
                    // the error is the host's own, not an unknown member. This case alone carries
                    // a help file and context, which must arrive as well.
                    h.add(kEnvironment)
                        .property(u"LocalCnn")
                        .fail(u"LocalCnn", {1001, u"VornHost", u"No session", u"host.chm", 42});
                  },
                  ErrorState{1001, u"VornHost", u"No session", u"host.chm", 42},
                  static_cast<HRESULT>(0x800A03E9)},
        // A number that would make a success status travels as E_FAIL.
        ErrorCase{"numberAboveTheStatusRange",
                  [](RecordingHost& h) {
                    // 70000 is above 65535, the most that the low word of a status can hold, and
                    // taken as an HRESULT it is positive. Only the number is replaced by E_FAIL;
                    // the source and the description still reach the client.
                    h.add(kEnvironment)
                        .property(u"LocalCnn")
                        .fail(u"LocalCnn", hostError(70000, u"VornHost", u"Odd number"));
                  },
                  hostError(static_cast<std::int32_t>(E_FAIL), u"VornHost", u"Odd number"), E_FAIL},
        ErrorCase{"minusOne",
                  [](RecordingHost& h) {
                    // -1 is negative and so already a failure status: its 32 bits are 0xFFFFFFFF,
                    // which passes unchanged and decodes to -1 again.
                    h.add(kEnvironment)
                        .property(u"LocalCnn")
                        .fail(u"LocalCnn", hostError(-1, u"-1", u"Report failed"));
                  },
                  hostError(-1, u"-1", u"Report failed"), static_cast<HRESULT>(0xFFFFFFFF)}),
    [](const auto& info) { return std::string(info.param.label); });

// The final argument of fail limits the failure to one call. The same instance must then succeed
// against the same host, which shows that it keeps nothing of the error.
TEST(LocalCnn, AFailedCallLeavesTheInstanceUsable) {
  RecordingHost host;
  host.add(kEnvironment)
      .property(u"LocalCnn", Value::text(u"cnn"))
      .fail(u"LocalCnn", hostError(5, u"VornHost", u"busy"), 1);
  Ref<_clsATP> atp;
  ASSERT_NO_FATAL_FAILURE(create(atp));
  Bstr text;
  EXPECT_EQ(atp->GetLocalCnn(text.put()), static_cast<HRESULT>(0x800A0005));
  EXPECT_EQ(atp->GetLocalCnn(text.put()), S_OK);
  EXPECT_EQ(text.text(), u"cnn");
  EXPECT_EQ(host.live(), 0);
}

// ---------------------------------------------------------------------------
// IDispatch over the type library.

TEST(Dispatch, NamesAndTypeInformationComeFromTheTypeLibrary) {
  Ref<_clsATP> atp;
  ASSERT_NO_FATAL_FAILURE(create(atp));
  UINT count = 0;
  ASSERT_EQ(atp->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 1u);
  Ref<ITypeInfo> info;
  ASSERT_EQ(atp->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, IID__clsATP));
  // IDispatch hands out the dispatch view of the dual interface, the one whose members return
  // their results directly.
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  info->ReleaseTypeAttr(attr);
  Ref<ITypeInfo> none;
  EXPECT_EQ(atp->GetTypeInfo(1, LOCALE_USER_DEFAULT, none.put()), DISP_E_BADINDEX);

  // One GetIDsOfNames request: the first name is a member, the following ones are its parameters,
  // whose IDs are their positions counted from 0.
  struct Lookup {
    std::vector<const wchar_t*> names;
    HRESULT status;
    std::vector<DISPID> ids;
  };
  // Names match without regard to case, and parameters may come in any order: SHOW with
  // lBomInterID and aDate gives 2 and 1. An unknown parameter fails the request but still leaves
  // the member's ID in place. BuildFilter and GetUserID are not offered to clients.
  const std::vector<Lookup> lookups = {
      {{L"Show"}, S_OK, {kShow}},
      {{L"getlocalcnn"}, S_OK, {kGetLocalCnn}},
      {{L"SHOW", L"lBomInterID", L"aDate"}, S_OK, {kShow, 2, 1}},
      {{L"BuildFilter"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
      {{L"GetUserID"}, DISP_E_UNKNOWNNAME, {DISPID_UNKNOWN}},
      {{L"Show", L"nosuch"}, DISP_E_UNKNOWNNAME, {kShow, DISPID_UNKNOWN}},
  };
  for (const auto& l : lookups) {
    std::vector<LPOLESTR> names;
    for (const wchar_t* n : l.names) names.push_back(const_cast<LPOLESTR>(n));
    // Prefilled with a value that no lookup returns, so an ID left unwritten on failure cannot
    // pass for DISPID_UNKNOWN.
    std::vector<DISPID> ids(names.size(), 12345);
    EXPECT_EQ(atp->GetIDsOfNames(IID_NULL, names.data(), static_cast<UINT>(names.size()),
                                 LOCALE_USER_DEFAULT, ids.data()),
              l.status)
        << automation::toUtf8(text16(l.names[0]));
    EXPECT_EQ(ids, l.ids) << automation::toUtf8(text16(l.names[0]));
  }
  LPOLESTR show = const_cast<LPOLESTR>(L"Show");
  DISPID id = 0;
  // The first parameter is reserved and must be IID_NULL; Invoke below holds to the same rule.
  EXPECT_EQ(atp->GetIDsOfNames(IID_IDispatch, &show, 1, LOCALE_USER_DEFAULT, &id),
            DISP_E_UNKNOWNINTERFACE);
}

TEST(Dispatch, RefusesWhatIsNotACallOfItsMembers) {
  RecordingHost host;
  host.add(kEnvironment).property(u"LocalCnn", Value::text(u"c"));
  Ref<_clsATP> atp;
  ASSERT_NO_FATAL_FAILURE(create(atp));
  VARIANT arg;
  V_VT(&arg) = VT_I4;
  V_I4(&arg) = 1;
  // A property assignment has to name its value argument DISPID_PROPERTYPUT. With the call well
  // formed, its refusal is about the member, which cannot be assigned, and not about the
  // arguments.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS putParams{&arg, &put, 1, 1};
  DISPPARAMS oneArg{&arg, nullptr, 1, 0};
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // The ID just after GetLocalCnn's, so the first one that belongs to no member.
  EXPECT_EQ(atp->Invoke(0x60030002, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(atp->Invoke(kGetLocalCnn, IID_NULL, 0, DISPATCH_PROPERTYPUT, &putParams, nullptr,
                        nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(
      atp->Invoke(kGetLocalCnn, IID_NULL, 0, DISPATCH_METHOD, &oneArg, nullptr, nullptr, nullptr),
      DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(atp->Invoke(kGetLocalCnn, IID_IDispatch, 0, DISPATCH_METHOD, &none, nullptr, nullptr,
                        nullptr),
            DISP_E_UNKNOWNINTERFACE);
  // Each of the calls was turned away before the component ran: a GetLocalCnn that got through
  // would have created an environment.
  EXPECT_EQ(host.created(kEnvironment), 0);
}

// ---------------------------------------------------------------------------
// Show: its arguments as late-bound clients send them, and its errors.

VARIANT i4(LONG v) { return testing::variantI4(v); }
VARIANT i2(SHORT v) { return testing::variantI2(v); }
VARIANT date(DATE v) { return testing::variantDate(v); }
VARIANT missing() { return testing::variantMissing(); }
VARIANT text(const wchar_t* v) { return testing::variantText(v); }

// One late-bound call of Show: arguments in call order, by name where a
// name is given.
struct ShowCall {
  const char* label;
  std::vector<VARIANT> args;    // call order
  std::vector<DISPID> namedAs;  // parallel to the last args: their parameter positions
  bool byReference = false;     // every argument as a reference to a caller's variant
  // The date that the component should receive after conversion; 0.0 is what an omitted date turns
  // into.
  DATE expectedDate;
};

// Builds the reversed argument layout of IDispatch from the readable order in ShowCall. With args
// 1001, 0, 46387.0 and namedAs 2, 1 one argument is positional, and rgvarg becomes 0, 46387.0,
// 1001 with the IDs 2, 1.
HRESULT invokeShow(_clsATP* atp, ShowCall& call, VARIANT* result, EXCEPINFO* info, UINT* argErr) {
  const std::size_t named = call.namedAs.size();
  // Named arguments are the tail of args, so namedAs must not be longer than args; the unsigned
  // subtraction would wrap around otherwise.
  const std::size_t positional = call.args.size() - named;
  // rgvarg: the named arguments first (in the order of rgdispidNamedArgs),
  // then the positional ones, last first.
  std::vector<VARIANT> rg;
  std::vector<DISPID> ids;
  for (std::size_t i = 0; i < named; ++i) {
    // A plain structure copy: a text argument still points to the BSTR of the case table, so these
    // copies must not be cleared here.
    rg.push_back(call.args[positional + i]);
    ids.push_back(call.namedAs[i]);
  }
  for (std::size_t i = positional; i-- > 0;) rg.push_back(call.args[i]);
  std::vector<VARIANT> refs(rg.size());
  if (call.byReference) {
    for (std::size_t i = 0; i < rg.size(); ++i) {
      V_VT(&refs[i]) = VT_BYREF | VT_VARIANT;
      // Points into rg, which is complete by now. Adding to rg after this could move its elements
      // and leave the references dangling.
      V_VARIANTREF(&refs[i]) = &rg[i];
    }
  }
  DISPPARAMS params{call.byReference ? refs.data() : rg.data(), ids.empty() ? nullptr : ids.data(),
                    static_cast<UINT>(rg.size()), static_cast<UINT>(named)};
  return atp->Invoke(kShow, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, info,
                     argErr);
}

void PrintTo(const ShowCall& c, std::ostream* os) { *os << c.label; }

class ShowArguments : public ::testing::TestWithParam<ShowCall> {};

// Uses the early-bound call as the yardstick: the same report is run once through the slot and
// once through Invoke, and the host calls recorded by the two must be equal. Each form in the
// table stands for item 1001 without a BOM.
TEST_P(ShowArguments, ArriveAsTheSlotCallWithTheSameValues) {
  ShowCall call = GetParam();
  Ref<_clsATP> atp;
  ASSERT_NO_FATAL_FAILURE(create(atp));

  BoundaryShowHost viaSlot;
  // Starts as true, so reading false afterwards proves that the slot wrote its result.
  VARIANT_BOOL slotResult = VARIANT_TRUE;
  ASSERT_EQ(atp->Show(1001, call.expectedDate, 0, &slotResult), S_OK);
  EXPECT_EQ(slotResult, VARIANT_FALSE);
  EXPECT_EQ(viaSlot.formattedDate(), call.expectedDate);
  const auto expected = viaSlot.calls();

  BoundaryShowHost viaInvoke;
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(invokeShow(atp.get(), call, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(V_VT(&result), VT_BOOL);
  EXPECT_EQ(V_BOOL(&result), VARIANT_FALSE);
  EXPECT_EQ(viaInvoke.formattedDate(), call.expectedDate);
  EXPECT_EQ(viaInvoke.calls(), expected);
}

// Item IDs may come as a short or as text, and a whole number serves as a date: 46387 as an
// integer equals the date 46387.0. Skipped arguments, references and names in another order must
// not change the report either.
INSTANTIATE_TEST_SUITE_P(
    Forms, ShowArguments,
    ::testing::Values(
        ShowCall{"onlyTheItem", {i4(1001)}, {}, false, 0.0},
        ShowCall{"onlyTheItemByReference", {i4(1001)}, {}, true, 0.0},
        ShowCall{"itemAsShort", {i2(1001)}, {}, false, 0.0},
        ShowCall{"itemAsText", {text(L"1001")}, {}, false, 0.0},
        ShowCall{"dateMissing", {i4(1001), missing()}, {}, false, 0.0},
        ShowCall{"bothMissing", {i4(1001), missing(), missing()}, {}, false, 0.0},
        ShowCall{"bothMissingByReference", {i4(1001), missing(), missing()}, {}, true, 0.0},
        ShowCall{"dateMissingBomGiven", {i4(1001), missing(), i4(0)}, {}, false, 0.0},
        ShowCall{"allGiven", {i4(1001), date(46387.0), i4(0)}, {}, false, 46387.0},
        ShowCall{"allByReference", {i4(1001), date(46387.5), i4(0)}, {}, true, 46387.5},
        ShowCall{"dateAsNumber", {i4(1001), i4(46387)}, {}, false, 46387.0},
        ShowCall{"namedDate", {i4(1001), date(46387.0)}, {1}, false, 46387.0},
        ShowCall{"namedBomThenDate", {i4(1001), i4(0), date(46387.0)}, {2, 1}, false, 46387.0},
        ShowCall{"allNamed", {i4(0), date(46387.0), i4(1001)}, {2, 1, 0}, true, 46387.0},
        ShowCall{"namedBomOnly", {i4(1001), i4(0)}, {2}, false, 0.0}),
    [](const auto& info) { return std::string(info.param.label); });

struct BadCall {
  const char* label;
  ShowCall call;
  HRESULT status;
  // 999 means that the index is not compared, for failures that belong to no single argument.
  UINT argErr;  // index in rgvarg
};

void PrintTo(const BadCall& c, std::ostream* os) { *os << c.label; }

class ShowBadArguments : public ::testing::TestWithParam<BadCall> {};

// The arguments are converted and counted before the component is entered, so a refused call
// leaves no trace in the host.
TEST_P(ShowBadArguments, FailInInvokeBeforeAnyHostCall) {
  BadCall bad = GetParam();
  BoundaryShowHost show;
  Ref<_clsATP> atp;
  ASSERT_NO_FATAL_FAILURE(create(atp));
  UINT argErr = 999;
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(invokeShow(atp.get(), bad.call, &result, nullptr, &argErr), bad.status);
  if (bad.argErr != 999) {
    EXPECT_EQ(argErr, bad.argErr);
  }
  EXPECT_TRUE(show.host.calls().empty());
}

// The index counts from the end, as rgvarg does: of two positional arguments the item is at 1 and
// the date at 0, while a named argument comes first. 3000000000 is a number but exceeds
// 2147483647, so it overflows instead of mismatching. Naming parameter 0 collides with the
// positional item.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowBadArguments,
    ::testing::Values(
        BadCall{"noArguments", {"", {}, {}, false, 0}, DISP_E_PARAMNOTOPTIONAL, 999},
        BadCall{"itemMissing", {"", {missing()}, {}, false, 0}, DISP_E_PARAMNOTOPTIONAL, 0},
        BadCall{"onlyNamedDate", {"", {date(1.0)}, {1}, false, 0}, DISP_E_PARAMNOTOPTIONAL, 999},
        BadCall{"tooMany",
                {"", {i4(1), date(0), i4(0), i4(0)}, {}, false, 0},
                DISP_E_BADPARAMCOUNT,
                999},
        BadCall{
            "itemNotANumber", {"", {text(L"abc"), date(0)}, {}, false, 0}, DISP_E_TYPEMISMATCH, 1},
        BadCall{
            "dateNotADate", {"", {i4(1), text(L"no date")}, {}, false, 0}, DISP_E_TYPEMISMATCH, 0},
        BadCall{"itemTooLarge", {"", {text(L"3000000000")}, {}, false, 0}, DISP_E_OVERFLOW, 0},
        BadCall{"unknownName", {"", {i4(1), i4(0)}, {7}, false, 0}, DISP_E_PARAMNOTFOUND, 0},
        BadCall{
            "sameParameterTwice", {"", {i4(1), i4(2)}, {0}, false, 0}, DISP_E_PARAMNOTFOUND, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// One instance runs three reports in turn, each against a host of its own, so the test also shows
// that a failed report does not affect the following one. The report's message arrives as the
// description, with -1 as number and "-1" as source.
TEST(ShowErrors, AReportErrorReachesBothPathsAsMinusOne) {
  const ErrorState expected{-1, u"-1", u"No rows for the item", {}, 0};
  Ref<_clsATP> atp;
  ASSERT_NO_FATAL_FAILURE(create(atp));
  {
    BoundaryShowHost show(u"No rows for the item");
    VARIANT_BOOL result = VARIANT_TRUE;
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(atp->Show(1001, 0.0, 0, &result), static_cast<HRESULT>(0xFFFFFFFF));
    ErrorState seen = errorInfo();
    // The assertion above has already fixed the status, so the number that the error object cannot
    // carry is filled in directly.
    seen.number = -1;
    EXPECT_EQ(seen, expected);
  }
  {
    BoundaryShowHost show(u"No rows for the item");
    ShowCall call{"", {i4(1001)}, {}, false, 0.0};
    EXCEPINFO info{};
    // No result variant is passed: a client that ignores the return value still gets the error.
    EXPECT_EQ(invokeShow(atp.get(), call, nullptr, &info, nullptr), DISP_E_EXCEPTION);
    EXPECT_EQ(info.scode, static_cast<HRESULT>(0xFFFFFFFF));
    EXPECT_EQ(fromExcepInfo(info), expected);
  }
  // The same instance then runs a report that succeeds in failing quietly.
  BoundaryShowHost quiet;
  // True beforehand, so that the false below is known to come from the call: S_OK with a false
  // result, and no error raised.
  VARIANT_BOOL result = VARIANT_TRUE;
  EXPECT_EQ(atp->Show(1001, 0.0, 0, &result), S_OK);
  EXPECT_EQ(result, VARIANT_FALSE);
}

TEST(ShowErrors, AComponentThatCannotBeCreatedIs429FromOstrelClsATP) {
  // No date formatter: the filter cannot be made.
  const auto foundation = host::registerFoundation();
  Ref<_clsATP> atp;
  ASSERT_NO_FATAL_FAILURE(create(atp));
  VARIANT_BOOL result = VARIANT_TRUE;
  SetErrorInfo(0, nullptr);
  // The low word 0x1AD is 429, the number for an object that cannot be created.
  EXPECT_EQ(atp->Show(1001, 0.0, 0, &result), static_cast<HRESULT>(0x800A01AD));
  ErrorState seen = errorInfo();
  seen.number = 429;
  EXPECT_EQ(seen, platformError(automation::errc::CannotCreateObject));

  ShowCall call{"", {i4(1001)}, {}, false, 0.0};
  EXCEPINFO info{};
  EXPECT_EQ(invokeShow(atp.get(), call, nullptr, &info, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(fromExcepInfo(info), platformError(automation::errc::CannotCreateObject));
}

TEST(ShowErrors, ACutOffDateOutsideTheCalendarIs5FromOstrelClsATP) {
  // The caption's date text refuses it: the platform's E_INVALIDARG reaches
  // the client as the automation error 5, as on the portable backend.
  const auto foundation = host::registerFoundation();
  RecordingHost host;
  // The formatter accepts any date and returns an empty text, so it cannot be the part that
  // rejects the two dates below.
  host.add(u"VornLocale.DateFormatter").on(u"VornDateFormat", [](std::span<Param>) {
    return Value::text(u"");
  });
  Ref<_clsATP> atp;
  ASSERT_NO_FATAL_FAILURE(create(atp));
  // Automation dates run from -657434, the first day of the year 100, to 2958465, the last day of
  // 9999. These are one day beyond either end.
  for (const double date : {-657435.0, 2958466.0}) {
    SCOPED_TRACE(date);
    VARIANT_BOOL result = VARIANT_TRUE;
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(atp->Show(1001, date, 0, &result), static_cast<HRESULT>(0x800A0005));
    ErrorState seen = errorInfo();
    seen.number = 5;
    EXPECT_EQ(seen, platformError(automation::errc::InvalidProcedureCall));
  }
  // Both calls fail after the formatter has become available to the component; no reference to it
  // may survive the error path.
  EXPECT_EQ(host.live(), 0);
}

}  // namespace
}  // namespace ostrel
