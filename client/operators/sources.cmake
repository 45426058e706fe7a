list(APPEND VELMO_CLIENT_SOURCES
  client/operators/YCaoZuoYuanGongXiangXi.h client/operators/YCaoZuoYuanGongXiangXi.cpp
  client/operators/YGongXiXinXi.h client/operators/YGongXiXinXi.cpp
)
