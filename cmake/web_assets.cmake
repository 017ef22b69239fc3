# The front end, built by Vite and compiled into the program.
#
#   web/ --(npm run build)--> ${KESTRO_WEB_DIST} --(kestro_embed_assets)--> embedded_assets_data.cpp
#
# kestro_web_assets is the library that holds the result; it defines embedded_asset_table().
# KESTRO_WEB_DIST names the Vite output directory, which the asset tests compare the table with.
#
# -DKESTRO_WEB_PREBUILT=DIR names a Vite output that is already built (`npm run build --
# --outDir DIR` in web/): it is copied to ${KESTRO_WEB_DIST} instead of running Vite, so several
# build trees can share one front-end build. It holds for the configure it is given to only: it
# is not kept in the cache, so a later configure of the same tree (a developer's, after the test
# script) builds the pages from web/ again rather than embedding an old copy.

cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH kestro_repo_root)
set(KESTRO_WEB_SOURCE_DIR "${kestro_repo_root}/web")
set(KESTRO_WEB_DIST "${CMAKE_BINARY_DIR}/web-dist")
set(KESTRO_WEB_STAMP "${CMAKE_BINARY_DIR}/web-dist.stamp")
set(KESTRO_EMBEDDED_ASSETS_SOURCE "${CMAKE_BINARY_DIR}/generated/embedded_assets_data.cpp")
set(kestro_web_prebuilt "${KESTRO_WEB_PREBUILT}")
unset(KESTRO_WEB_PREBUILT CACHE)

# The host tool that compresses the build output into a C++ table.
add_executable(kestro_embed_assets "${kestro_repo_root}/tools/embed_assets.cpp")
target_include_directories(kestro_embed_assets PRIVATE "${kestro_repo_root}/src")
target_compile_options(kestro_embed_assets PRIVATE ${KESTRO_WARNINGS})
target_link_libraries(kestro_embed_assets PRIVATE PkgConfig::BROTLI)

if(NOT kestro_web_prebuilt STREQUAL "")
  if(NOT EXISTS "${kestro_web_prebuilt}/index.html")
    message(FATAL_ERROR "KESTRO_WEB_PREBUILT must name a Vite output directory (it holds no "
      "index.html): ${kestro_web_prebuilt}")
  endif()
  file(GLOB_RECURSE kestro_web_prebuilt_files "${kestro_web_prebuilt}/*")
  # Removed first, so a file the other build no longer makes is not embedded here.
  add_custom_command(
    OUTPUT "${KESTRO_WEB_STAMP}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${KESTRO_WEB_DIST}"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${kestro_web_prebuilt}" "${KESTRO_WEB_DIST}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${KESTRO_WEB_STAMP}"
    DEPENDS ${kestro_web_prebuilt_files}
    COMMENT "Copying the front end built in ${kestro_web_prebuilt}"
    VERBATIM)
else()
  if(NOT EXISTS "${KESTRO_WEB_SOURCE_DIR}/node_modules")
    message(FATAL_ERROR
      "The front end's packages are not installed (${KESTRO_WEB_SOURCE_DIR}/node_modules is "
      "missing). Run scripts/install-deps.sh, which runs `npm ci` in web/, then configure again.")
  endif()
  find_program(KESTRO_NPM npm REQUIRED)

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
endif()

add_custom_command(
  OUTPUT "${KESTRO_EMBEDDED_ASSETS_SOURCE}"
  COMMAND kestro_embed_assets "${KESTRO_WEB_DIST}" "${KESTRO_EMBEDDED_ASSETS_SOURCE}"
  DEPENDS "${KESTRO_WEB_STAMP}" kestro_embed_assets
  COMMENT "Embedding the front end"
  VERBATIM)

add_library(kestro_web_assets STATIC "${KESTRO_EMBEDDED_ASSETS_SOURCE}")
target_compile_options(kestro_web_assets PRIVATE ${KESTRO_WARNINGS})
target_link_libraries(kestro_web_assets PUBLIC kestro_shell)
