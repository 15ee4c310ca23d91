# The program's version, as project() gives it, in a generated header that every target can include
# as "MailreaderVersion.h". Included right after project(), before any target, so that the include
# folder reaches every target, those of subfolders included.
configure_file(${CMAKE_CURRENT_LIST_DIR}/MailreaderVersion.h.in ${PROJECT_BINARY_DIR}/generated/MailreaderVersion.h
  @ONLY)
include_directories(${PROJECT_BINARY_DIR}/generated)
