// Ostrel.dll's own definitions of the few POSIX thread calls that the static
// C++ runtime makes itself: the unwinder (pthread_once, a mutex over its
// table of frames), the exception allocator (a mutex) and emulated
// thread-local storage (a once, a mutex and one key with a destructor). The
// runtime's own definitions come with the whole winpthread library (about
// 30 KB of the DLL); these sit on the platform's own facilities: a slim
// reader/writer lock, an interlocked once and fiber-local storage, whose
// callbacks release a thread's values when it ends. Anything else of
// winpthread that the link wanted would bring its objects back, and with
// them a second definition of these: the link fails, it never mixes the two.
//
// The keys are freed when the DLL is unloaded (not at process exit, when the
// platform ends everything itself), so that no slot stays behind pointing
// into an unloaded module and a DLL loaded again starts afresh.
// clang-format off
#include <windows.h>
// clang-format on

#include <errno.h>
#include <pthread.h>

#include <cstdlib>

namespace {

static_assert(sizeof(pthread_mutex_t) == sizeof(SRWLOCK), "a mutex holds an SRW lock in place");

// A mutex's storage as the SRW lock it holds. A statically initialised mutex
// (PTHREAD_MUTEX_INITIALIZER, -1) becomes an unlocked SRW lock (0) at its
// first use; an SRW lock's own value is never -1 (that would be a wait
// block at the very top of the address space).
SRWLOCK* lockOf(pthread_mutex_t* mutex) noexcept {
  pthread_mutex_t expected = PTHREAD_MUTEX_INITIALIZER;
  __atomic_compare_exchange_n(mutex, &expected, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
  // The recursive and error-checking initialisers are not supported.
  if (expected == PTHREAD_RECURSIVE_MUTEX_INITIALIZER ||
      expected == PTHREAD_ERRORCHECK_MUTEX_INITIALIZER) {
    std::abort();
  }
  return reinterpret_cast<SRWLOCK*>(mutex);
}

// The keys: a fiber-local storage slot each, whose callback (a fixed one per
// key, since the platform's callback gets the value alone) runs the key's
// destructor for a thread's value when the thread ends.
constexpr unsigned kKeyCount = 4;

struct Key {
  DWORD slot = FLS_OUT_OF_INDEXES;
  void (*destructor)(void*) = nullptr;
};

Key keys[kKeyCount];
unsigned keyCount = 0;  // keys handed out, under keyLock
SRWLOCK keyLock = SRWLOCK_INIT;

template <unsigned I>
void NTAPI releaseValue(void* value) {
  if (value != nullptr && keys[I].destructor != nullptr) keys[I].destructor(value);
}

constexpr PFLS_CALLBACK_FUNCTION kCallbacks[kKeyCount] = {releaseValue<0>, releaseValue<1>,
                                                          releaseValue<2>, releaseValue<3>};

void freeKeys() noexcept {
  AcquireSRWLockExclusive(&keyLock);
  for (unsigned i = 0; i < keyCount; ++i) {
    if (keys[i].slot != FLS_OUT_OF_INDEXES) FlsFree(keys[i].slot);
    keys[i] = Key{};
  }
  keyCount = 0;
  ReleaseSRWLockExclusive(&keyLock);
}

}  // namespace

extern "C" {

int pthread_once(pthread_once_t* once, void (*init)(void)) {
  // 0 (PTHREAD_ONCE_INIT): not run yet; 1: running; 2: done.
  if (__atomic_load_n(once, __ATOMIC_ACQUIRE) == 2) return 0;
  pthread_once_t expected = 0;
  if (__atomic_compare_exchange_n(once, &expected, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    init();
    __atomic_store_n(once, 2, __ATOMIC_RELEASE);
    return 0;
  }
  while (__atomic_load_n(once, __ATOMIC_ACQUIRE) != 2) SwitchToThread();
  return 0;
}

int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes) {
  if (attributes != nullptr) return ENOTSUP;  // the runtime passes none
  *mutex = 0;                                 // an unlocked SRW lock
  return 0;
}

int pthread_mutex_destroy(pthread_mutex_t* mutex) {
  *mutex = PTHREAD_MUTEX_INITIALIZER;
  return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  AcquireSRWLockExclusive(lockOf(mutex));
  return 0;
}

int pthread_mutex_unlock(pthread_mutex_t* mutex) {
  ReleaseSRWLockExclusive(lockOf(mutex));
  return 0;
}

int pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  int status = EAGAIN;
  AcquireSRWLockExclusive(&keyLock);
  if (keyCount < kKeyCount) {
    const DWORD slot = FlsAlloc(kCallbacks[keyCount]);
    if (slot != FLS_OUT_OF_INDEXES) {
      keys[keyCount] = Key{slot, destructor};
      *key = keyCount++;
      status = 0;
    }
  }
  ReleaseSRWLockExclusive(&keyLock);
  return status;
}

void* pthread_getspecific(pthread_key_t key) {
  if (key >= kKeyCount) return nullptr;
  // The caller's last error stays as it was.
  const DWORD lastError = GetLastError();
  void* value = FlsGetValue(keys[key].slot);
  SetLastError(lastError);
  return value;
}

int pthread_setspecific(pthread_key_t key, const void* value) {
  if (key >= kKeyCount) return EINVAL;
  const DWORD lastError = GetLastError();
  const BOOL set = FlsSetValue(keys[key].slot, const_cast<void*>(value));
  SetLastError(lastError);
  return set ? 0 : ENOMEM;
}

// The DLL's entry point (the C runtime's start-up code calls it): nothing at
// load; the keys go when the DLL is unloaded.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) freeKeys();
  return TRUE;
}

}  // extern "C"
