// Show's arguments as IDispatch::Invoke receives them, read into the three
// values of the call: positional and named, by value and by reference,
// omitted or marked missing, and of other types.
#include "component/com/dispatch_args.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "tests/support/variants.h"

namespace ostrel::com {
namespace {

VARIANT i4(LONG v) { return testing::variantI4(v); }
VARIANT r8(double v) { return testing::variantR8(v); }
VARIANT date(DATE v) { return testing::variantDate(v); }
VARIANT empty() { return testing::variantEmpty(); }
VARIANT null() { return testing::variantNull(); }
VARIANT missing() { return testing::variantMissing(); }
// An error variant with a code other than the one that marks an omitted argument. It must be
// refused as a wrong type, not taken as missing.
VARIANT otherError() { return testing::variantError(E_FAIL); }

// One call and its outcome. The first entries of rgvarg belong to the ids in named, index by
// index; the rest are positional and read from the back. With {date(5.0), i4(3), i4(7)} and {1,
// 2}, the date is parameter 1, the 3 is parameter 2 and the 7 is parameter 0. argErr is an index
// into rgvarg, not a parameter position.
struct Case {
  const char* label;
  std::vector<VARIANT> rgvarg;  // as Invoke receives it: last argument first
  std::vector<DISPID> named;    // parameter positions of rgvarg[0..]
  bool byReference;             // every argument through a VT_BYREF | VT_VARIANT
  HRESULT status;
  ShowArgs expected;
  UINT argErr;  // checked when status fails
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case
// instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

class ShowArgsFrom : public ::testing::TestWithParam<Case> {};

TEST_P(ShowArgsFrom, ReadsTheCall) {
  // A copy is needed because DISPPARAMS takes non-const pointers. The references built below point
  // into this copy, so it must outlive the call.
  Case c = GetParam();
  std::vector<VARIANT> refs(c.rgvarg.size());
  for (std::size_t i = 0; i < refs.size(); ++i) {
    V_VT(&refs[i]) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&refs[i]) = &c.rgvarg[i];
  }
  DISPPARAMS params{c.byReference ? refs.data() : c.rgvarg.data(),
                    c.named.empty() ? nullptr : c.named.data(), static_cast<UINT>(c.rgvarg.size()),
                    static_cast<UINT>(c.named.size())};
  ShowArgs out;
  // No row expects item 99, so a success that fails to write the item is caught. In the same way
  // argErr starts at 999, and the "tooMany" row expects it still there, as no single argument is
  // to blame.
  out.aItemID = 99;
  UINT argErr = 999;
  EXPECT_EQ(showArgsFrom(&params, LOCALE_USER_DEFAULT, &out, &argErr), c.status);
  if (SUCCEEDED(c.status)) {
    EXPECT_EQ(out.aItemID, c.expected.aItemID);
    EXPECT_EQ(out.aDate, c.expected.aDate);
    EXPECT_EQ(out.lBomInterID, c.expected.lBomInterID);
  } else {
    EXPECT_EQ(argErr, c.argErr);
  }
}

// In "all", the last entry, 7, is the item and the first, 3, is the BOM. Whole numbers round half
// to even, so 6.5 gives 6 and 2.5 gives 2, while the date keeps its 1.25. In "namedTwice" the
// error index is 1, the second use of the id, and 3e9 overflows because a 32-bit integer ends at
// 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowArgsFrom,
    ::testing::Values(
        Case{"onlyItem", {i4(7)}, {}, false, S_OK, {7, 0.0, 0}, 0},
        Case{"onlyItemByReference", {i4(7)}, {}, true, S_OK, {7, 0.0, 0}, 0},
        Case{"all", {i4(3), date(46387.5), i4(7)}, {}, false, S_OK, {7, 46387.5, 3}, 0},
        Case{"allByReference", {i4(3), date(46387.5), i4(7)}, {}, true, S_OK, {7, 46387.5, 3}, 0},
        Case{"bomMissing", {missing(), date(2.0), i4(7)}, {}, false, S_OK, {7, 2.0, 0}, 0},
        Case{"dateMissing", {i4(3), missing(), i4(7)}, {}, false, S_OK, {7, 0.0, 3}, 0},
        Case{"bothMissingByReference",
             {missing(), missing(), i4(7)},
             {},
             true,
             S_OK,
             {7, 0.0, 0},
             0},
        Case{"emptyIsZero", {empty(), empty(), i4(7)}, {}, false, S_OK, {7, 0.0, 0}, 0},
        Case{"roundedHalfToEven", {r8(2.5), r8(1.25), r8(6.5)}, {}, false, S_OK, {6, 1.25, 2}, 0},
        Case{"namedBom", {i4(3), i4(7)}, {2}, false, S_OK, {7, 0.0, 3}, 0},
        Case{"namedDateAndBom", {date(5.0), i4(3), i4(7)}, {1, 2}, false, S_OK, {7, 5.0, 3}, 0},
        Case{"allNamedByReference",
             {i4(7), i4(3), date(5.0)},
             {0, 2, 1},
             true,
             S_OK,
             {7, 5.0, 3},
             0},
        Case{"none", {}, {}, false, DISP_E_PARAMNOTOPTIONAL, {}, 0},
        Case{"itemMissing", {missing()}, {}, false, DISP_E_PARAMNOTOPTIONAL, {}, 0},
        Case{
            "itemMissingByReference", {i4(1), missing()}, {}, true, DISP_E_PARAMNOTOPTIONAL, {}, 1},
        Case{"tooMany", {i4(0), i4(0), date(0), i4(7)}, {}, false, DISP_E_BADPARAMCOUNT, {}, 999},
        Case{"namedOutOfRange", {i4(0), i4(7)}, {3}, false, DISP_E_PARAMNOTFOUND, {}, 0},
        Case{"namedPut", {i4(0), i4(7)}, {DISPID_PROPERTYPUT}, false, DISP_E_PARAMNOTFOUND, {}, 0},
        Case{"namedTwice", {i4(0), i4(1), i4(7)}, {2, 2}, false, DISP_E_PARAMNOTFOUND, {}, 1},
        Case{"nullItem", {null()}, {}, false, DISP_E_TYPEMISMATCH, {}, 0},
        Case{"nullDate", {null(), i4(7)}, {}, false, DISP_E_TYPEMISMATCH, {}, 0},
        Case{
            "otherErrorIsNotMissing", {otherError(), i4(7)}, {}, false, DISP_E_TYPEMISMATCH, {}, 0},
        Case{"bomOverflow", {r8(3e9), date(0), i4(7)}, {}, false, DISP_E_OVERFLOW, {}, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ShowArgsFromWithoutParams, IsACallWithoutArguments) {
  ShowArgs out;
  // Null params count as an empty argument list, so the required item is reported as not optional.
  // The null argErr must be tolerated on this failing path.
  EXPECT_EQ(showArgsFrom(nullptr, LOCALE_USER_DEFAULT, &out, nullptr), DISP_E_PARAMNOTOPTIONAL);
  // More named arguments than arguments is not a call at all.
  VARIANT one = i4(1);
  DISPID id = 0;
  // The counts claim one argument and two names, but only one id stands behind the pointer. The
  // mismatch has to be refused before the ids are read.
  DISPPARAMS bad{&one, &id, 1, 2};
  EXPECT_EQ(showArgsFrom(&bad, LOCALE_USER_DEFAULT, &out, nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace ostrel::com
