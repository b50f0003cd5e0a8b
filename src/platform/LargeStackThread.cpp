#include "platform/LargeStackThread.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {
#ifdef _WIN32
DWORD WINAPI runWork(LPVOID context)
{
    (*static_cast<const std::function<void()>*>(context))();
    return 0;
}
#else
void* runWork(void* context)
{
    (*static_cast<const std::function<void()>*>(context))();
    return nullptr;
}
#endif
}

bool runOnLargeStack(std::size_t stackBytes, const std::function<void()>& work)
{
    void* context = const_cast<std::function<void()>*>(&work);
#ifdef _WIN32
    // The size reserves the stack's address space; pages are committed as they are touched.
    HANDLE thread = CreateThread(nullptr, stackBytes, runWork, context, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
#else
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_t thread;
    bool started = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                   pthread_create(&thread, &attributes, runWork, context) == 0;
    pthread_attr_destroy(&attributes);
    if (started) pthread_join(thread, nullptr);
    return started;
#endif
}
