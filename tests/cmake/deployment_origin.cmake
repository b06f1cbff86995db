# cmake -DURL=<address> -P deployment_origin.cmake: prints the origin that the deployment settings
# take from an address, or fails as a configure run would.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Deployment.cmake)
nibblet_deployment_origin(origin "${URL}" NIBBLET_UPDATE_URL)
message(STATUS "origin=${origin}")
