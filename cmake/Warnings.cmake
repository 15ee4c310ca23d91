function(mailreader_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wsuggest-override
    -Wcast-qual -Wformat-security -Wmissing-declarations)
  if(MAILREADER_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
