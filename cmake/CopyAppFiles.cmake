# Copies HTML/ and translations/*.lng beside the program (run as a script at build time).
if(EXISTS ${SOURCE}/HTML)
  file(COPY ${SOURCE}/HTML DESTINATION ${DESTINATION})
endif()
file(GLOB language_files ${SOURCE}/translations/*.lng)
if(language_files)
  file(COPY ${language_files} DESTINATION ${DESTINATION})
endif()
