// Error state of automation errors, the thread's pending error state, and raising
// errors with the platform's numbers and standard descriptions.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>

// A function that each shared object keeps its own copy of, never bound by
// the loader to another object's: for code that must run in its caller's
// object (caughtError).
#if defined(__ELF__)
#define OSTREL_OBJECT_LOCAL [[gnu::visibility("hidden")]]
#else
#define OSTREL_OBJECT_LOCAL
#endif

namespace ostrel::automation {

// The record that an automation error carries.
struct ErrorState {
  std::int32_t number = 0;  // 0: no error
  std::u16string source;
  std::u16string description;
  std::u16string helpFile;
  std::int32_t helpContext = 0;

  friend bool operator==(const ErrorState&, const ErrorState&) = default;
};

// Platform error numbers used by this system.
namespace errc {
inline constexpr std::int32_t InvalidProcedureCall = 5;
inline constexpr std::int32_t Overflow = 6;
inline constexpr std::int32_t OutOfMemory = 7;
inline constexpr std::int32_t SubscriptOutOfRange = 9;
inline constexpr std::int32_t ArrayLocked = 10;
inline constexpr std::int32_t DivisionByZero = 11;
inline constexpr std::int32_t TypeMismatch = 13;
inline constexpr std::int32_t PathFileAccessError = 75;
inline constexpr std::int32_t ObjectNotSet = 91;
inline constexpr std::int32_t InvalidUseOfNull = 94;
inline constexpr std::int32_t ObjectRequired = 424;
inline constexpr std::int32_t CannotCreateObject = 429;
inline constexpr std::int32_t NoSuchMember = 438;
inline constexpr std::int32_t NoNamedArguments = 446;
inline constexpr std::int32_t NamedArgumentNotFound = 448;
inline constexpr std::int32_t ArgumentNotOptional = 449;
inline constexpr std::int32_t WrongArgumentCount = 450;
// A failure of the platform itself (E_UNEXPECTED), a status that is its own
// number.
inline constexpr std::int32_t Unexpected = static_cast<std::int32_t>(0x8000FFFFu);
// The platform's out-of-memory failure (E_OUTOFMEMORY), its own number too:
// what an edge answers when the memory for a call ran out.
inline constexpr std::int32_t NoMemory = static_cast<std::int32_t>(0x8007000Eu);
}  // namespace errc

// The platform's standard description for a number ("" when it has none).
std::u16string standardDescription(std::int32_t number);

// Errors travel inside the core as this exception.
class Error : public std::exception {
 public:
  explicit Error(ErrorState state);
  const ErrorState& state() const noexcept { return state_; }
  std::int32_t number() const noexcept { return state_.number; }
  const char* what() const noexcept override;

 private:
  ErrorState state_;
  std::string what_;
};

// The source that errors raised by the automation layer carry on this thread.
// Each operation of the component opens a scope with its own source; the
// previous source comes back when the scope ends.
class ErrorSource {
 public:
  explicit ErrorSource(const char16_t* source) noexcept;
  ~ErrorSource();
  ErrorSource(const ErrorSource&) = delete;
  ErrorSource& operator=(const ErrorSource&) = delete;
  static std::u16string_view current() noexcept;

 private:
  const char16_t* previous_;
};

// Raise the platform error `number` with its standard description and the
// current source.
[[noreturn]] void raise(std::int32_t number);
// Raise a fully described error.
[[noreturn]] void raise(ErrorState state);

// The status by which an error number travels through COM interfaces:
// 0x800A0000 + n for 1..65535, a negative number as its own 32-bit value,
// and E_FAIL for any other (0 or above 65535), which would read as success.
std::int32_t statusFromNumber(std::int32_t number) noexcept;
// The error number that a failing status stands for (inverse of the above;
// any other status is its own 32-bit value).
std::int32_t numberFromStatus(std::int32_t status) noexcept;

// The one translation of an exception that reaches an edge of the system
// (an exported function, a served slot, IDispatch::Invoke, a class object,
// registration). Only inside a catch handler. An automation error is its own
// state; running out of memory is NoMemory ("Out of memory") and anything
// else Unexpected ("Unexpected error"), whatever it says of itself, both with
// `source` (the current error source when not given). Never throws: without
// memory for the texts, the number alone.
//
// The exception in flight is rethrown here, in the caller's own code: a
// process may hold more than one copy of the C++ runtime (each shared object
// of the portable build carries its own, hidden), each with its own record of
// the exceptions being handled, so the rethrow must run in the object whose
// handler caught it. Only the sorting by kind is inline; each kind's
// translation is written once, below.
ErrorState caughtError() noexcept;
ErrorState caughtError(std::u16string_view source) noexcept;
inline constexpr char16_t kUnexpectedDescription[] = u"Unexpected error";

// The translation of each kind that caughtError sorts an exception into.
ErrorState stateOfCaught(const Error& error) noexcept;
ErrorState stateOfCaughtNoMemory(std::u16string_view source) noexcept;
ErrorState stateOfCaughtUnexpected(std::u16string_view source) noexcept;

// The edge of an exported function of the portable library: the caught error
// (caughtError) becomes the thread's pending error state, and its status is
// the answer. Only inside a catch handler.
std::int32_t statusFromCaught() noexcept;
// The same for an error state already translated.
std::int32_t statusFromError(const ErrorState& state) noexcept;

OSTREL_OBJECT_LOCAL inline ErrorState caughtError(std::u16string_view source) noexcept {
  try {
    throw;
  } catch (const Error& e) {
    return stateOfCaught(e);
  } catch (const std::bad_alloc&) {
    return stateOfCaughtNoMemory(source);
  } catch (...) {
    return stateOfCaughtUnexpected(source);
  }
}

OSTREL_OBJECT_LOCAL inline ErrorState caughtError() noexcept {
  return caughtError(ErrorSource::current());
}

OSTREL_OBJECT_LOCAL inline std::int32_t statusFromCaught() noexcept {
  return statusFromError(caughtError());
}

// The calling thread's pending error state (number 0: none pending).
ErrorState pendingError();
// Whether an error is pending, without a copy of its state.
bool hasPendingError() noexcept;
void setPendingError(const ErrorState& state);
void clearPendingError() noexcept;

}  // namespace ostrel::automation
