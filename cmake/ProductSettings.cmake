# The product's settings: every value a build may want to change without
# touching code, as cache variables with their defaults, generated into one
# header (ProductSettings.h) that the game includes. Later parts of the game
# add their settings here.
#
# The file key and the packet digest string are not secrets (every copy of the
# game carries them), but they are fixed: changing either makes the files of
# other builds unreadable and their two-player peers deaf. Nothing logs them.

set(SKARVEL_FILE_KEY "Skarvel-7fK3q!Rm2#Wz9pL%x4Tb*Nd8^Hv0&Ju6Y" CACHE STRING
    "Key string of the encrypted files (41 ASCII characters; the first 32 are the AES-256 key)")
set(SKARVEL_PACKET_DIGEST_STRING "skarvel.peer+digest/26:Qm4Zr7Tx1Wn5KvP" CACHE STRING
    "String appended to a two-player packet's payload before its SHA-1 digest (38 ASCII characters)")
set(SKARVEL_PEER_SESSION_ID "skarvel.duel.1" CACHE STRING
    "Identifier of the two-player peer session: only games with the same one find each other (at most 32 characters)")
# The development asset server: empty by default, and with no address the
# asset transfer client sends nothing.
set(SKARVEL_ASSET_SERVER_URL "" CACHE STRING
    "URL prefix of the development asset server (e.g. http://192.168.1.10:8080)")
set(SKARVEL_ASSET_SERVER_ADDRESS "" CACHE STRING
    "Bare address of the development asset server")
set(SKARVEL_MAKER_WEB_ADDRESS "https://skarvel.example.org/" CACHE STRING
    "The maker's web page, opened by the main menu's \"More Games\" button")
set(SKARVEL_ASSET_PRODUCT_KEY "" CACHE STRING
    "Product key mixed into the asset transfer client's digests")

# The leaderboard service's product key (20 letters and digits) and secret (42):
# they identify the product to the service. Empty by default (the local
# service needs neither). Kept in memory by the client only; nothing logs or
# writes them.
set(SKARVEL_SERVICE_PRODUCT_KEY "" CACHE STRING
    "Leaderboard service product key (empty, or 20 letters and digits)")
set(SKARVEL_SERVICE_PRODUCT_SECRET "" CACHE STRING
    "Leaderboard service product secret (empty, or 42 letters and digits)")
# The host whose reachability the game watches (only its name is used).
set(SKARVEL_REACHABILITY_HOST "store.skarvel.example" CACHE STRING
    "Host name the reachability watcher reports on")
# The store's review page the review prompt's "Rate It" opens (http or https).
# Empty by default: "Rate It" then only marks the version reviewed.
set(SKARVEL_REVIEW_LINK "" CACHE STRING
    "Address of the review page opened by \"Rate It\" (empty: none)")

# The strings go into C string literals: printable ASCII without quote or
# backslash, and of the lengths the file and packet formats fix.
function(skarvel_check_setting name length)
  set(value "${${name}}")
  if(NOT value MATCHES "^[]-~ !#-[]*$")
    message(FATAL_ERROR "${name} must be printable ASCII without \" or \\")
  endif()
  string(LENGTH "${value}" actual)
  if(length GREATER 0 AND NOT actual EQUAL length)
    message(FATAL_ERROR "${name} must be ${length} characters long, not ${actual}")
  endif()
endfunction()
skarvel_check_setting(SKARVEL_FILE_KEY 41)
skarvel_check_setting(SKARVEL_PACKET_DIGEST_STRING 38)
skarvel_check_setting(SKARVEL_PEER_SESSION_ID 0)
string(LENGTH "${SKARVEL_PEER_SESSION_ID}" _peer_session_length)
if(_peer_session_length EQUAL 0 OR _peer_session_length GREATER 32)
  message(FATAL_ERROR "SKARVEL_PEER_SESSION_ID must be 1 to 32 characters long")
endif()
skarvel_check_setting(SKARVEL_ASSET_SERVER_URL 0)
skarvel_check_setting(SKARVEL_ASSET_SERVER_ADDRESS 0)
skarvel_check_setting(SKARVEL_MAKER_WEB_ADDRESS 0)
skarvel_check_setting(SKARVEL_ASSET_PRODUCT_KEY 0)
skarvel_check_setting(SKARVEL_REACHABILITY_HOST 0)
skarvel_check_setting(SKARVEL_REVIEW_LINK 0)
if(NOT SKARVEL_REVIEW_LINK STREQUAL "" AND NOT SKARVEL_REVIEW_LINK MATCHES "^https?://")
  message(FATAL_ERROR "SKARVEL_REVIEW_LINK must be empty or an http or https address")
endif()
foreach(name_length SKARVEL_SERVICE_PRODUCT_KEY:20 SKARVEL_SERVICE_PRODUCT_SECRET:42)
  string(REPLACE ":" ";" pair "${name_length}")
  list(GET pair 0 name)
  list(GET pair 1 length)
  if(NOT "${${name}}" STREQUAL "")
    skarvel_check_setting(${name} ${length})
  endif()
  if(NOT "${${name}}" MATCHES "^[A-Za-z0-9]*$")
    message(FATAL_ERROR "${name} must be letters and digits only")
  endif()
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/ProductSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/ProductSettings.h @ONLY)
if(NOT TARGET skarvel_settings)
  add_library(skarvel_settings INTERFACE)
  target_include_directories(skarvel_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
endif()
