# The deployment settings: where the settings page sends feedback (NIBBLET_FEEDBACK_URL, the feedback
# service's create-record address), where it reads the update document (NIBBLET_UPDATE_URL, the
# address of version.json; its folder is also the product site) and the tip dialog's image
# (NIBBLET_REWARD_QR, a PNG file). All empty by default: feedback is then copied to the clipboard,
# the update check answers "up to date" and the tip dialog says that no code is configured.
#
# nibblet_deployment(out_var NAME name [FEEDBACK_URL url] [UPDATE_URL url] [REWARD_QR file]) writes
# the folder <build>/deployment/<name> for nibblet_embed_assets(... DEPLOYMENT folder):
#   ui/deployment.js        the page module with the two addresses
#   ui/identity.js          the page module with the program's names (cmake/Identity.cmake)
#   ui/assets/reward-qr.png the tip image, when one is given
#   page-connect-sources    the outside origins that the pages' policy lets them connect to
# Addresses must be https (http only for the loopback host, for local testing) and hold no quotes,
# backslashes, blanks or angle brackets.

set(NIBBLET_FEEDBACK_URL "" CACHE STRING
    "Feedback service: full https address of the create-record operation of collection nb_feedback")
set(NIBBLET_UPDATE_URL "" CACHE STRING
    "Update document: full https address of version.json, in the root folder of the product site")
set(NIBBLET_REWARD_QR "" CACHE FILEPATH "Tip dialog image (PNG); empty for none")

function(nibblet_deployment_origin out url setting)
  set(${out} "" PARENT_SCOPE)
  if(url STREQUAL "")
    return()
  endif()
  set(tail "(:[0-9]+)?(/[-A-Za-z0-9._~:/?#@!$&()*+,=%]*)?$")
  if(NOT url MATCHES "^https://[A-Za-z0-9.-]+${tail}" AND
     NOT url MATCHES "^http://(127\\.0\\.0\\.1|localhost)${tail}")
    message(FATAL_ERROR "${setting}: `${url}` is not an https address (http only for 127.0.0.1 or "
                        "localhost) or holds characters that must be percent-encoded")
  endif()
  string(REGEX MATCH "^https?://[^/?#]+" origin "${url}")
  set(${out} "${origin}" PARENT_SCOPE)
endfunction()

# Rewrites a file only when its text changes, so an unchanged setting rebuilds nothing.
function(nibblet_write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()

function(nibblet_deployment out_var)
  cmake_parse_arguments(PARSE_ARGV 1 DEPLOY "" "NAME;FEEDBACK_URL;UPDATE_URL;REWARD_QR" "")
  set(dir ${PROJECT_BINARY_DIR}/deployment/${DEPLOY_NAME})
  nibblet_deployment_origin(feedback_origin "${DEPLOY_FEEDBACK_URL}" NIBBLET_FEEDBACK_URL)
  nibblet_deployment_origin(update_origin "${DEPLOY_UPDATE_URL}" NIBBLET_UPDATE_URL)
  set(origins ${feedback_origin} ${update_origin})
  list(REMOVE_DUPLICATES origins)
  list(JOIN origins " " sources)

  nibblet_write_if_changed(${dir}/ui/deployment.js
"// Written by the build from its deployment settings (cmake/Deployment.cmake); do not edit.
export const FEEDBACK_URL = '${DEPLOY_FEEDBACK_URL}';
export const UPDATE_URL = '${DEPLOY_UPDATE_URL}';
")
  # The names the pages show (cmake/Identity.cmake): the pages' only copy of this module (the page
  # tests read it from here too, tests/js/generated-modules.mjs).
  nibblet_write_if_changed(${dir}/ui/identity.js
"// Written by the build from cmake/Identity.cmake; do not edit.
export const DISPLAY_NAME = '${NIBBLET_DISPLAY_NAME}';
export const PRODUCT_NAME = '${NIBBLET_PRODUCT_NAME}';
")
  nibblet_write_if_changed(${dir}/page-connect-sources "${sources}\n")

  set(image ${dir}/ui/assets/reward-qr.png)
  if(DEPLOY_REWARD_QR)
    if(NOT EXISTS "${DEPLOY_REWARD_QR}")
      message(FATAL_ERROR "NIBBLET_REWARD_QR: no file `${DEPLOY_REWARD_QR}`")
    endif()
    file(MAKE_DIRECTORY ${dir}/ui/assets)
    file(COPY_FILE "${DEPLOY_REWARD_QR}" ${image} ONLY_IF_DIFFERENT)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${DEPLOY_REWARD_QR}")
  else()
    file(REMOVE ${image})
  endif()
  set(${out_var} ${dir} PARENT_SCOPE)
endfunction()
