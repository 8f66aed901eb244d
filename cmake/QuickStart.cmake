# folvane_quick_start(TARGET)
# Links a program so that it starts with less work: every run of the probe
# or the application pays for what the dynamic loader does before main,
# which for a one-page render was about a tenth of its page faults.
# - Not position-independent: a position-independent program has its
#   pointer tables (vtables, the tables of constant strings) patched at
#   every start, one relocation each (about 14,000 in the probe), which
#   writes and so copies every page that holds them.
# - The C++ runtime linked in, not loaded: only the parts the program uses
#   are mapped, and its symbols need no lookup at start.
# The sanitizer and fuzz builds keep the ordinary link: their runtimes
# replace the allocator and expect the shared C++ runtime.
function(folvane_quick_start target)
  if(NOT FOLVANE_SANITIZE AND NOT FOLVANE_FUZZ)
    target_link_options(${target} PRIVATE -no-pie -static-libstdc++ -static-libgcc)
  endif()
endfunction()
