/*
 * Carries automation errors from the point of failure to a COM status. Raising by number builds an
 * ErrorState from the number, the thread's innermost ErrorSource and the standard text, then
 * throws it inside an Error. The stateOfCaught functions turn a caught failure back into a state
 * without throwing, and statusFromError stores such a state as the thread's pending error and
 * returns its status. The two number conversions at the end need no thread state.
 */
#include "automation/error.h"

#include <new>

#include "automation/text.h"

namespace ostrel::automation {

namespace {
// A plain pointer: trivially destructible, so safe as per-thread state in a DLL.
thread_local const char16_t* currentSource = nullptr;
// Also what an edge says when the memory for a call ran out.
constexpr char16_t kOutOfMemoryDescription[] = u"Out of memory";
}  // namespace

// A number without a case here gets an empty description, not an error.
std::u16string standardDescription(std::int32_t number) {
  switch (number) {
    case errc::InvalidProcedureCall:
      return u"Invalid procedure call or argument";
    case errc::Overflow:
      return u"Overflow";
    case errc::OutOfMemory:
      return kOutOfMemoryDescription;
    case errc::SubscriptOutOfRange:
      return u"Subscript out of range";
    case errc::ArrayLocked:
      return u"This array is fixed or temporarily locked";
    case errc::DivisionByZero:
      return u"Division by zero";
    case errc::TypeMismatch:
      return u"Type mismatch";
    case errc::ObjectNotSet:
      return u"Object variable or With block variable not set";
    case errc::InvalidUseOfNull:
      return u"Invalid use of Null";
    case errc::CannotCreateObject:
      return u"ActiveX component can't create object";
    case errc::NoSuchMember:
      return u"Object doesn't support this property or method";
    case errc::NoNamedArguments:
      return u"Object doesn't support named arguments";
    case errc::NamedArgumentNotFound:
      return u"Named argument not found";
    case errc::ArgumentNotOptional:
      return u"Argument not optional";
    case errc::WrongArgumentCount:
      return u"Wrong number of arguments or invalid property assignment";
    default:
      return {};
  }
}

Error::Error(ErrorState state) : state_(std::move(state)) {
  // Reads state_, not the parameter, whose strings have already been moved out.
  what_ = "automation error " + std::to_string(state_.number) + " (" + toUtf8(state_.source) +
          "): " + toUtf8(state_.description);
}

const char* Error::what() const noexcept { return what_.c_str(); }

// Scopes nest like a stack: each keeps the pointer it replaced and its destructor puts it back.
// Only the pointer is stored, so the text must outlive the scope.
ErrorSource::ErrorSource(const char16_t* source) noexcept : previous_(currentSource) {
  currentSource = source;
}

ErrorSource::~ErrorSource() { currentSource = previous_; }

std::u16string_view ErrorSource::current() noexcept {
  // The null check is needed because a string view cannot be built from a null pointer.
  return currentSource ? std::u16string_view(currentSource) : std::u16string_view();
}

void raise(std::int32_t number) {
  ErrorState state;
  state.number = number;
  state.source = std::u16string(ErrorSource::current());
  state.description = standardDescription(number);
  throw Error(std::move(state));
}

// Throws the state as given; an empty source or description is not filled in.
void raise(ErrorState state) { throw Error(std::move(state)); }

ErrorState stateOfCaught(const Error& error) noexcept {
  try {
    // Copying the texts may allocate, and an exception leaving a noexcept function would end the
    // process.
    return error.state();
  } catch (...) {
    // No memory for the texts: the number alone.
    ErrorState state;
    state.number = error.number();
    state.helpContext = error.state().helpContext;
    return state;
  }
}

namespace {
ErrorState describedCaught(std::int32_t number, std::u16string_view description,
                           std::u16string_view source) noexcept {
  ErrorState state;
  state.number = number;
  try {
    state.description = description;
    state.source = source;
  } catch (...) {
    // No memory for the texts: the number alone.
    state.description.clear();
    // Both are cleared, so a failure on the second assignment does not leave a description without
    // its source.
    state.source.clear();
  }
  return state;
}
}  // namespace

ErrorState stateOfCaughtNoMemory(std::u16string_view source) noexcept {
  return describedCaught(errc::NoMemory, kOutOfMemoryDescription, source);
}

ErrorState stateOfCaughtUnexpected(std::u16string_view source) noexcept {
  return describedCaught(errc::Unexpected, kUnexpectedDescription, source);
}

std::int32_t statusFromError(const ErrorState& state) noexcept {
  try {
    setPendingError(state);
  } catch (...) {
    // The status stands without its description.
  }
  return statusFromNumber(state.number);
}

std::int32_t statusFromNumber(std::int32_t number) noexcept {
  // For example, 91 (0x5B) becomes 0x800A005B.
  if (number >= 1 && number <= 0xFFFF) {
    return static_cast<std::int32_t>(0x800A0000u + static_cast<std::uint32_t>(number));
  }
  // A negative number is already a failure status and passes unchanged.
  if (number < 0) return number;
  // 0 and numbers above 65535 would read as success.
  return static_cast<std::int32_t>(0x80004005u);  // E_FAIL
}

std::int32_t numberFromStatus(std::int32_t status) noexcept {
  const auto bits = static_cast<std::uint32_t>(status);
  // Undoes the mapping above: 0x800A005B gives 91. A zero low word is excluded, since 0 would read
  // as no error; such a status is returned whole, like those of other facilities.
  if ((bits & 0xFFFF0000u) == 0x800A0000u && (bits & 0xFFFFu) != 0) {
    return static_cast<std::int32_t>(bits & 0xFFFFu);
  }
  return status;
}

}  // namespace ostrel::automation
