# Puts a PeiZhi.ini with every key empty into OUT, so that a client started
# in the programs' folder finds its settings file at the first start. A file
# that is already there keeps the last login name and job. The file's name,
# sections and keys are read from shared/JobProtocol.h, where both programs
# take them from.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../shared/JobProtocol.h" protocol
     REGEX "^inline const QString [A-Za-z]+ = QStringLiteral\\(\"[^\"]*\"\\);")
foreach(line IN LISTS protocol)
  string(REGEX REPLACE "^inline const QString ([A-Za-z]+) = QStringLiteral\\(\"([^\"]*)\"\\);.*" "\\1;\\2" pair "${line}")
  list(GET pair 0 name)
  list(GET pair 1 value)
  set(JOB_${name} "${value}")
endforeach()
foreach(name FileName Section CodeKey NumberKey LoginSection LoginNameKey)
  if(NOT JOB_${name})
    message(FATAL_ERROR "shared/JobProtocol.h names no ${name}")
  endif()
endforeach()

if(NOT EXISTS "${OUT}/${JOB_FileName}")
  file(WRITE "${OUT}/${JOB_FileName}"
       "[${JOB_LoginSection}]\r\n${JOB_LoginNameKey}=\r\n[${JOB_Section}]\r\n${JOB_CodeKey}=\r\n${JOB_NumberKey}=\r\n")
endif()
