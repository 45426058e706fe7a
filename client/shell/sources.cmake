list(APPEND VELMO_CLIENT_SOURCES
  client/shell/StartUp.h client/shell/StartUp.cpp
  client/shell/YVelmoClien.h client/shell/YVelmoClien.cpp
  client/shell/YDengLu.h client/shell/YDengLu.cpp
  client/shell/YDaoRu.h client/shell/YDaoRu.cpp
)
