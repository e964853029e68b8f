# The first install rule (see InstallLog.cmake): what stands in the installation folder before the
# install puts anything there, with each file's time and size, so the last rule can tell which of
# them the install wrote again.
cmake_policy(VERSION 3.20)  # the install script runs with no policies of its own set
set(_zb_log_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(ZB_INSTALL_LOG_BEFORE_DIRS)
if(IS_DIRECTORY "${_zb_log_root}")
  file(GLOB_RECURSE _zb_log_entries LIST_DIRECTORIES true "${_zb_log_root}/*")
  foreach(_zb_entry IN LISTS _zb_log_entries)
    if(IS_DIRECTORY "${_zb_entry}" AND NOT IS_SYMLINK "${_zb_entry}")
      list(APPEND ZB_INSTALL_LOG_BEFORE_DIRS "${_zb_entry}")
    else()
      file(TIMESTAMP "${_zb_entry}" _zb_time "%s" UTC)
      file(SIZE "${_zb_entry}" _zb_size)
      string(MD5 _zb_key "${_zb_entry}")
      set(ZB_INSTALL_LOG_STAMP_${_zb_key} "${_zb_time}:${_zb_size}")
    endif()
  endforeach()
endif()
