# Every target of ours links this: one place for warnings and sanitizers.
add_library(sentrovel_warnings INTERFACE)
target_compile_options(sentrovel_warnings INTERFACE -Wall -Wextra -Werror)

if(SENTROVEL_SANITIZE)
  # The instrumentation makes GCC see uninitialised values inside the standard library (std::regex) that are not there.
  target_compile_options(sentrovel_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                         -Wno-maybe-uninitialized)
  target_link_options(sentrovel_warnings INTERFACE -fsanitize=address,undefined)
endif()
# The sanitizer builds also stop at a main-thread-only object used from another thread (base/MainThreadOnly.h).
if(SENTROVEL_SANITIZE OR SENTROVEL_TSAN)
  target_compile_definitions(sentrovel_warnings INTERFACE SENTROVEL_THREAD_CHECKS)
endif()
if(SENTROVEL_TSAN)
  target_compile_options(sentrovel_warnings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(sentrovel_warnings INTERFACE -fsanitize=thread)
endif()
