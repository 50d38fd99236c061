// Linked into the test programs of the sanitizer builds only.
//
// Qt 6.4 starts a child process (QProcess) with clone(CLONE_VM | CLONE_VFORK): until it
// execs, the child runs on the parent's memory and with the parent's thread-local storage.
// Everything the child calls that a sanitizer intercepts (close, dup2, sigaction, execve,
// and the runtime's own after-fork bookkeeping) then writes to the parent's sanitizer state.
// Under ThreadSanitizer the parent afterwards misses locks it really took and reports races
// in code that is correctly locked: a PulseAudio callback writing into its caller's stack
// under the mainloop lock, the feedback relay's mutex-guarded queue. The sanitizers turn
// vfork() into fork() for this very reason, but Qt calls clone() itself.
//
// So a vfork-like clone becomes a fork-like one here: the child gets its own copy of the
// memory, and Qt, which reports a failed exec through a pipe, works the same either way.
// Thread creation does not come through here (glibc calls its clone internally).

#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

extern "C" int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...) noexcept
{
    va_list rest;
    va_start(rest, arg);
    auto *parentTid = va_arg(rest, pid_t *);
    auto *tls = va_arg(rest, void *);
    auto *childTid = va_arg(rest, pid_t *);
    va_end(rest);

    using Clone = int (*)(int (*)(void *), void *, int, void *, ...);
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD))
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
