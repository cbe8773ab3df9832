Quillarium	0	1
Handbuch	13	1
Druckfassung	26	1
Handbuchs	43	1
Papier	71	1
