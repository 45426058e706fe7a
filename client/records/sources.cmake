list(APPEND VELMO_CLIENT_SOURCES
  client/records/YDangAnGuanLi.h client/records/YDangAnGuanLi.cpp
)
