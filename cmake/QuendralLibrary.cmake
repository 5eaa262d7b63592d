# A library sees only the headers of its own folder and of the libraries it
# links: each gets an include root of its own that holds just its folder, so
# an include that points up a layer fails to build.
function(quendral_include_root target folder)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

function(quendral_library name)
  add_library(${name} ${ARGN})
  quendral_include_root(${name} ${name})
endfunction()
