// A shared library that defines nothing: put in the place of one that pcsim
// loads by name, it shows what pcsim says when that library lacks its calls.
