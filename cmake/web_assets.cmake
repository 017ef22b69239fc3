# The front end, built by Vite and compiled into the program.
#
#   web/ --(npm run build)--> ${KESTRO_WEB_DIST} --(kestro_embed_assets)--> embedded_assets_data.cpp
#
# kestro_web_assets is the library that holds the result; it defines embedded_asset_table().
# KESTRO_WEB_DIST names the Vite output directory, which the asset tests compare the table with.

cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH kestro_repo_root)
set(KESTRO_WEB_SOURCE_DIR "${kestro_repo_root}/web")
set(KESTRO_WEB_DIST "${CMAKE_BINARY_DIR}/web-dist")
set(KESTRO_WEB_STAMP "${CMAKE_BINARY_DIR}/web-dist.stamp")
set(KESTRO_EMBEDDED_ASSETS_SOURCE "${CMAKE_BINARY_DIR}/generated/embedded_assets_data.cpp")

if(NOT EXISTS "${KESTRO_WEB_SOURCE_DIR}/node_modules")
  message(FATAL_ERROR
    "The front end's packages are not installed (${KESTRO_WEB_SOURCE_DIR}/node_modules is "
    "missing). Run scripts/install-deps.sh, which runs `npm ci` in web/, then configure again.")
endif()
find_program(KESTRO_NPM npm REQUIRED)

# The host tool that compresses the build output into a C++ table.
add_executable(kestro_embed_assets "${kestro_repo_root}/tools/embed_assets.cpp")
target_include_directories(kestro_embed_assets PRIVATE "${kestro_repo_root}/src")
target_compile_options(kestro_embed_assets PRIVATE ${KESTRO_WARNINGS})
target_link_libraries(kestro_embed_assets PRIVATE PkgConfig::BROTLI)

# Everything under web/ the build reads, except installed packages and stray local output. The
# directories are globbed one by one so node_modules is never walked; CONFIGURE_DEPENDS makes
# an added or removed file reconfigure.
file(GLOB kestro_web_top LIST_DIRECTORIES true CONFIGURE_DEPENDS "${KESTRO_WEB_SOURCE_DIR}/*")
set(KESTRO_WEB_INPUTS "")
foreach(entry IN LISTS kestro_web_top)
  get_filename_component(entry_name "${entry}" NAME)
  if(entry_name STREQUAL "node_modules" OR entry_name STREQUAL "dist")
    continue()
  endif()
  if(IS_DIRECTORY "${entry}")
    file(GLOB_RECURSE entry_files CONFIGURE_DEPENDS "${entry}/*")
    list(APPEND KESTRO_WEB_INPUTS ${entry_files})
  else()
    list(APPEND KESTRO_WEB_INPUTS "${entry}")
  endif()
endforeach()
# npm writes this on every install, so new package versions rebuild the pages too.
if(EXISTS "${KESTRO_WEB_SOURCE_DIR}/node_modules/.package-lock.json")
  list(APPEND KESTRO_WEB_INPUTS "${KESTRO_WEB_SOURCE_DIR}/node_modules/.package-lock.json")
endif()

# Two steps so that a front-end rebuild which changes no output file leaves the generated source
# untouched (the tool writes only on change) and so recompiles nothing.
add_custom_command(
  OUTPUT "${KESTRO_WEB_STAMP}"
  COMMAND "${KESTRO_NPM}" run build -- --outDir "${KESTRO_WEB_DIST}" --emptyOutDir
  COMMAND "${CMAKE_COMMAND}" -E touch "${KESTRO_WEB_STAMP}"
  WORKING_DIRECTORY "${KESTRO_WEB_SOURCE_DIR}"
  DEPENDS ${KESTRO_WEB_INPUTS}
  COMMENT "Building the front end with Vite"
  VERBATIM)

add_custom_command(
  OUTPUT "${KESTRO_EMBEDDED_ASSETS_SOURCE}"
  COMMAND kestro_embed_assets "${KESTRO_WEB_DIST}" "${KESTRO_EMBEDDED_ASSETS_SOURCE}"
  DEPENDS "${KESTRO_WEB_STAMP}" kestro_embed_assets
  COMMENT "Embedding the front end"
  VERBATIM)

add_library(kestro_web_assets STATIC "${KESTRO_EMBEDDED_ASSETS_SOURCE}")
target_compile_options(kestro_web_assets PRIVATE ${KESTRO_WARNINGS})
target_link_libraries(kestro_web_assets PUBLIC kestro_shell)
