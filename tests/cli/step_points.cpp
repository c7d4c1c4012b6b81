// The command line built for tests: the shipped program, plus a step point
// that QUORVANE_STEP_POINT names. Right after that step the process kills
// itself (SIGKILL: what a crash, an OOM kill or a power cut leaves) or
// stops itself (SIGSTOP: a run that is live but holds still, for as long as
// the test wants), so a test reaches each point exactly, never by watching
// files:
//   kill|stop:record:N          the N-th record appended to a run's journal
//   kill|stop:rename:NAME:N     the N-th file renamed into place as NAME
// The steps are seen by interposing the two calls the program makes for
// them; the shipped program has no such seam.
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct StepPoint {
    int signal = 0;  // 0: no point set
    std::string kind;
    std::string name;
    int count = 0;
    std::atomic<int> seen{0};
};

StepPoint& point() {
    static StepPoint* parsed = [] {
        auto* p = new StepPoint;
        const char* text = std::getenv("QUORVANE_STEP_POINT");
        if (!text) {
            return p;
        }
        std::string rest = text;
        auto take = [&rest] {
            const size_t colon = rest.find(':');
            std::string part = rest.substr(0, colon);
            rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
            return part;
        };
        const std::string action = take();
        p->signal = action == "kill" ? SIGKILL : action == "stop" ? SIGSTOP : 0;
        p->kind = take();
        if (p->kind == "rename") {
            p->name = take();
        }
        p->count = std::atoi(take().c_str());
        return p;
    }();
    return *parsed;
}

void reached(const char* kind, const char* path) {
    StepPoint& p = point();
    if (p.signal == 0 || p.kind != kind) {
        return;
    }
    if (!p.name.empty()) {
        const char* slash = std::strrchr(path, '/');
        if (p.name != (slash ? slash + 1 : path)) {
            return;
        }
    }
    if (++p.seen == p.count) {
        ::raise(p.signal);
    }
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fdatasync(int fd) {
    static const auto real = next<int (*)(int)>("fdatasync");
    const int result = real(fd);
    reached("record", "");
    return result;
}

extern "C" int rename(const char* from, const char* to) {
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    const int result = real(from, to);
    if (result == 0) {
        reached("rename", to);
    }
    return result;
}
