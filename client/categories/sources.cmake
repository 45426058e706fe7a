list(APPEND VELMO_CLIENT_SOURCES
  client/categories/YDangAnLeiBie.h client/categories/YDangAnLeiBie.cpp
)
