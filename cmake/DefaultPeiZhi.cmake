# Puts a PeiZhi.ini with every key empty into OUT, so that a client started
# in the programs' folder finds its settings file at the first start. A file
# that is already there keeps the last login name and job.
if(NOT EXISTS "${OUT}/PeiZhi.ini")
  file(WRITE "${OUT}/PeiZhi.ini" "[DengLuXinZi]\r\nZhangHao=\r\n[CanShu]\r\nGongNeng=\r\nShuJuID=\r\n")
endif()
